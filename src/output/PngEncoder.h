#pragma once

#include <cstddef>
#include <cstdint>

struct spng_ctx;

// 8-bit RGB, non-interlaced PNG written onto an open file descriptor, row by row. Fast
// settings: zlib level 1 and one filter for every row ("up"), which on rendered terrain
// compresses nearly as well as trying every filter at a fraction of the time.
class PngEncoder {
public:
    PngEncoder() = default;
    ~PngEncoder();
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    // Writes the signature and header of a width x height image (both 1..2^31 - 1).
    bool Start(int fd, int width, int height);
    // The next row: width RGB pixels. After the last row the file is complete.
    bool Row(const uint8_t* rgb);
    // True once every row was written.
    bool Complete() const { return done; }

    // A whole image of `height` rows `pitch` bytes apart.
    static bool WriteImage(int fd, const uint8_t* rgb, size_t pitch, int width, int height);

private:
    static int Write(spng_ctx* ctx, void* user, void* data, size_t length);

    spng_ctx* ctx = nullptr;
    int fd = -1;
    size_t rowBytes = 0;
    bool done = false;
};
