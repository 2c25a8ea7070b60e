#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "output/PngStream.h"

// The image format of a web map's tiles. PNG keeps the pixels exactly; WebP keeps them
// exactly at quality 100 (lossless) and is lossy, smaller the lower, below it.
struct TileFormat {
    enum class Kind { Png, Webp };
    Kind kind = Kind::Png;
    int quality = 100;  // WebP only: 0..100

    const char* Extension() const { return kind == Kind::Webp ? ".webp" : ".png"; }
    bool Lossless() const { return kind == Kind::Png || quality >= 100; }
};

// Encodes whole tiles in one format onto open file descriptors. One encoder per thread:
// it keeps its buffers from one tile to the next.
class TileEncoder {
public:
    explicit TileEncoder(TileFormat tiles = TileFormat()) : format(tiles) {}

    // The width x height RGB image whose rows lie `pitch` bytes apart, as one file.
    bool Write(int fd, const uint8_t* rgb, size_t pitch, int width, int height);

private:
    bool WriteWebp(int fd, const uint8_t* rgb, size_t pitch, int width, int height);

    TileFormat format;
    PngStream png;
};
