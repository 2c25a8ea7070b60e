/*
 * Encodes an RGB image through libspng one row at a time. Start sets up a context and its options,
 * Row feeds it rows from top to bottom, and libspng passes the encoded bytes to Write, which puts
 * them on the descriptor. Once libspng reports the end of the image, further rows are refused.
 */
#include "output/PngEncoder.h"

#include <spng.h>
#include <unistd.h>

namespace {
const int COMPRESSION_LEVEL = 1;
}

PngEncoder::~PngEncoder() {
    spng_ctx_free(ctx);
}

int PngEncoder::Write(spng_ctx*, void* user, void* data, size_t length) {
    // `user` is the `this` given in Start, so the encoder must stay at one address while it is in
    // use.
    int fd = static_cast<PngEncoder*>(user)->fd;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // write() may accept fewer bytes than asked, so the rest is offered again.
    while (length > 0) {
        ssize_t written = write(fd, bytes, length);
        if (written <= 0) {
            return SPNG_IO_ERROR;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return 0;
}

bool PngEncoder::Start(int file, int width, int height) {
    spng_ctx_free(ctx);
    ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    fd = file;
    done = false;
    rowBytes = 3 * static_cast<size_t>(width);
    if (!ctx || width <= 0 || height <= 0) {
        return false;
    }
    spng_ihdr ihdr = {};
    ihdr.width = static_cast<uint32_t>(width);
    ihdr.height = static_cast<uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    // The chain runs in order and stops at the first failure. FINALIZE makes libspng end the file
    // itself after the last row.
    return spng_set_png_stream(ctx, Write, this) == 0 && spng_set_ihdr(ctx, &ihdr) == 0 &&
           spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, COMPRESSION_LEVEL) == 0 &&
           spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP) == 0 &&
           spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG,
                             SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) == 0;
}

bool PngEncoder::Row(const uint8_t* rgb) {
    if (!ctx || done) {
        return false;
    }
    int result = spng_encode_row(ctx, rgb, rowBytes);
    // SPNG_EOI is not zero, yet here it means that the last row was encoded successfully.
    done = result == SPNG_EOI;
    return result == 0 || done;
}

bool PngEncoder::WriteImage(int fd, const uint8_t* rgb, size_t pitch, int width, int height) {
    PngEncoder png;
    if (!png.Start(fd, width, height)) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        if (!png.Row(rgb + static_cast<size_t>(y) * pitch)) {
            return false;
        }
    }
    return png.Complete();
}
