#pragma once

// Reading back what the batch run writes: BMP, PNG and WebP images as RGB pixels, top row
// first.
#include <spng.h>
#include <webp/decode.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TestUtil.h"

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // rows of 3 x width bytes

    bool operator==(const RgbImage& o) const {
        return width == o.width && height == o.height && pixels == o.pixels;
    }
    const uint8_t* At(int x, int y) const { return &pixels[3 * (size_t(y) * width + x)]; }
};

// A 24-bit bottom-up BMP as Varnel writes it; width -1 when the file is not one.
inline RgbImage ReadBmp(const std::string& path) {
    std::vector<uint8_t> b = ReadAll(path);
    RgbImage image;
    image.width = -1;
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
        return image;
    }
    auto u32 = [&](size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    };
    int w = static_cast<int>(u32(18)), h = static_cast<int>(u32(22));
    size_t stride = (3 * size_t(w) + 3) / 4 * 4;
    if (b.size() < 54 + stride * h) {
        return image;
    }
    image.width = w;
    image.height = h;
    image.pixels.resize(3 * size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = &b[54 + stride * (h - 1 - y)];
        for (int x = 0; x < w; ++x) {
            uint8_t* out = &image.pixels[3 * (size_t(y) * w + x)];
            out[0] = row[3 * x + 2];
            out[1] = row[3 * x + 1];
            out[2] = row[3 * x];
        }
    }
    return image;
}

// A PNG decoded by the library to 8-bit RGB; width -1 when it does not decode.
inline RgbImage ReadPng(const std::string& path, spng_ihdr* header = nullptr) {
    std::vector<uint8_t> bytes = ReadAll(path);
    RgbImage image;
    image.width = -1;
    spng_ctx* ctx = spng_ctx_new(0);
    spng_ihdr ihdr = {};
    size_t size = 0;
    if (ctx && spng_set_png_buffer(ctx, bytes.data(), bytes.size()) == 0 &&
        spng_get_ihdr(ctx, &ihdr) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size) == 0) {
        image.pixels.resize(size);
        if (spng_decode_image(ctx, image.pixels.data(), size, SPNG_FMT_RGB8, 0) == 0) {
            image.width = static_cast<int>(ihdr.width);
            image.height = static_cast<int>(ihdr.height);
        }
    }
    spng_ctx_free(ctx);
    if (header) {
        *header = ihdr;
    }
    return image;
}

// A WebP image decoded by libwebp to RGB; width -1 when it does not decode.
inline RgbImage ReadWebp(const std::string& path) {
    std::vector<uint8_t> bytes = ReadAll(path);
    RgbImage image;
    image.width = -1;
    int w = 0, h = 0;
    uint8_t* rgb = WebPDecodeRGB(bytes.data(), bytes.size(), &w, &h);
    if (rgb) {
        image.width = w;
        image.height = h;
        image.pixels.assign(rgb, rgb + 3 * size_t(w) * h);
        WebPFree(rgb);
    }
    return image;
}

// A tile of a web map, by its name's extension.
inline RgbImage ReadTile(const std::string& path) {
    bool webp = path.size() > 5 && path.compare(path.size() - 5, 5, ".webp") == 0;
    return webp ? ReadWebp(path) : ReadPng(path);
}
