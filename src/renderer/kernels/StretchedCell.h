#pragma once

// What the stretched-cell kernel reads: the mapping of a cell's pixels to the texels of its
// ground texture, the texels, and the corner lights with their bilinear weights.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "loaders/Color555.h"

// Bilinear weights for the stretched terrain: [i][j] with i the vertical and j the
// horizontal sub-pixel step; each entry is fx*fy, (1-fx)*fy, fx*(1-fy), (1-fx)*(1-fy).
extern float BilinearTable[32][32][4];

void CalcBilinearTable();

// Where the pixels of a stretched land cell take their texels from. Cells of the same
// shape (corner heights relative to the left corner) and texture size map pixels to
// texels identically, so the mapping is made once per shape and reused; only the texels
// and the corner lights differ from cell to cell.
//
// The drawn pixels of a row come in runs of neighbouring columns (one run a row but for
// odd shapes); the texels of the runs follow one another, row by row, left to right, and
// for each only its place in the texture is kept, with its weights where the place alone
// does not tell them: 2 or 4 bytes a pixel.
struct StretchRun {
    int32_t row;      // in the cell's image, 0..h-1
    uint16_t column;  // first column of the run, 0..43
    uint16_t count;   // pixels in the run
};

// A texel of a mapping in the wide layout: its index in the texture's pixels (row * texels
// a row + column) in the low 22 bits, the index into the flattened bilinear table above
// them. Textures are at most 2048 texels a side, so that the index fits.
const int MAX_STRETCH_TEXTURE = 2048;
inline uint32_t TexelIndex(uint32_t texel) {
    return texel & 0x3FFFFFu;
}
inline uint32_t TexelWeights(uint32_t texel) {
    return texel >> 22;
}

// Textures of a power of two texels a side from 32 up to 256, their rows one after
// another, are mapped in the narrow layout: a texel is its index alone, in 16 bits, as its
// weights follow from its column and row. All ground textures (64 and 128 a side) are.
const int MIN_NARROW_TEXTURE = 32;
const int MAX_NARROW_TEXTURE = 256;

// The index into the flattened bilinear table of texel `index` of a texture 1 << shift
// texels a side whose rows follow one another: the rows of the texture run up the cell
// and its columns down it, each weight part being the texel's share of 32 along one.
inline uint32_t PlacedWeights(uint32_t index, int shift) {
    const uint32_t last = (1u << shift) - 1;
    const uint32_t tx = index & last;
    const uint32_t ty = last - (index >> shift);
    return 32 * (((last - tx) * 32) >> shift) + ((ty * 32) >> shift);
}

// A mapping: its runs and texels lie either in the storage of the map itself (one built
// by BuildStretchMap) or in a StretchMapCache (valid until its next Get). Not copied, as
// the views would then point into the storage of another.
struct StretchMap {
    const StretchRun* runs = nullptr;
    // The texels by pixel, in one of the two layouts: the other pointer is null.
    const uint32_t* texels = nullptr;  // wide: as TexelIndex and TexelWeights read them
    const uint16_t* places = nullptr;  // narrow: each texel's index
    int shift = -1;                    // narrow: the texture is 1 << shift texels a side
    size_t runCount = 0;
    size_t texelCount = 0;
    int height = 0;                 // rows of the cell's image
    std::vector<uint64_t> storage;  // the runs and texels of a map held by itself

    StretchMap() = default;
    StretchMap(const StretchMap&) = delete;
    StretchMap& operator=(const StretchMap&) = delete;

    // Texel t's index in the texture's pixels and the index of its weights in the
    // flattened bilinear table.
    uint32_t Index(size_t t) const { return places ? places[t] : TexelIndex(texels[t]); }
    uint32_t Weights(size_t t) const {
        return places ? PlacedWeights(places[t], shift) : TexelWeights(texels[t]);
    }

    // Calls visit(row, column, index, weights) for each pixel, in the order of the runs.
    template <class Visit>
    void ForEachTexel(Visit visit) const {
        size_t t = 0;
        for (size_t r = 0; r < runCount; ++r) {
            for (int c = 0; c < runs[r].count; ++c, ++t) {
                visit(runs[r].row, runs[r].column + c, Index(t), Weights(t));
            }
        }
    }
};

// The texels of a ground texture: 32-bit (red lowest, alpha highest; texels of alpha 0
// are not drawn) or opaque 16-bit 5-5-5, which takes half the memory and cache.
struct TexelSource {
    const uint8_t* pixels = nullptr;
    int bytes = 0;      // a texel's: 4 or 2; 0 for a surface that is neither
    int rowTexels = 0;  // texels from one row to the next

    explicit TexelSource(const SDL_Surface* texture);
    // Texel `index` as a 32-bit colour, red lowest, alpha highest.
    uint32_t At(uint32_t index) const {
        if (bytes == 2) {
            uint16_t c;
            memcpy(&c, pixels + 2 * static_cast<size_t>(index), 2);
            return Color555ToRgba(c);
        }
        uint32_t c;
        memcpy(&c, pixels + 4 * static_cast<size_t>(index), 4);
        return c;
    }
};

// The light of a stretched pixel: the corner lights weighted by the bilinear weights.
inline short StretchLight(const int* lights, const float* w) {
    float light = lights[0] * w[0] + lights[1] * w[1] + lights[2] * w[2] + lights[3] * w[3];
    return static_cast<short>(static_cast<int>(light));
}

// Channel value lightened by delta, clamped to 0..255.
inline uint8_t LightenChannel(uint8_t value, int delta) {
    int v = value + delta;
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The colour of a texel lit by the corner lights; its alpha is kept.
inline void LitTexel(const TexelSource& source, uint32_t index, uint32_t weights, const int* lights,
                     uint8_t out[4]) {
    uint32_t colour = source.At(index);
    memcpy(out, &colour, 4);
    const float* w = &BilinearTable[0][0][0] + 4 * weights;
    short delta = StretchLight(lights, w);
    for (int c = 0; c < 3; ++c) {
        out[c] = LightenChannel(out[c], delta);
    }
}

// Whether a surface is packed 24-bit RGB, red in the lowest byte: the surfaces the
// kernels draw into.
bool PackedRgb24(const SDL_Surface* s);

// Draws a cell mapped by `map` with its image's top-left at (x, y) into target, clipped
// to the target's clip rectangle: each texel of the texture whose alpha is not 0, lit by
// the four corner lights, replaces the target pixel. Packed 24-bit targets are drawn by
// the stretched-cell kernel, others pixel by pixel.
void CompositeStretched(const StretchMap& map, const TexelSource& texture, const int* lights,
                        SDL_Surface* target, int x, int y);
