// The kernels for any CPU: plain loops, byte by byte.
#include "renderer/kernels/Pixels.h"
#include "renderer/kernels/Variants.h"

namespace kernels {
namespace generic {

// Plain byte loops that fill the generic kernel table, so they need no particular instruction set.
// Halving and channel swapping are worked out here in full, while keyed rows and static runs pass
// to the shared scalar loops. A stretched cell is first cut to its clip by ForEachRunPart, then
// each remaining texel is lit and stored.
void HalveRow(const uint8_t* top, const uint8_t* bottom, int width, uint8_t* out) {
    for (int x = 0; x < width; ++x, top += 6, bottom += 6, out += 3) {
        // The sum is taken in int, so four bytes of 255 reach 1020 without wrapping; 10, 11, 11
        // and 11 give 43 >> 2 = 10.
        out[0] = static_cast<uint8_t>((top[0] + top[3] + bottom[0] + bottom[3]) >> 2);
        out[1] = static_cast<uint8_t>((top[1] + top[4] + bottom[1] + bottom[4]) >> 2);
        out[2] = static_cast<uint8_t>((top[2] + top[5] + bottom[2] + bottom[5]) >> 2);
    }
}

void RgbToBgr(const uint8_t* rgb, int count, uint8_t* out) {
    for (int p = 0; p < count; ++p) {
        out[3 * p] = rgb[3 * p + 2];
        out[3 * p + 1] = rgb[3 * p + 1];
        out[3 * p + 2] = rgb[3 * p];
    }
}

void KeyedRow(const uint8_t* src, int n, uint16_t key, uint8_t* out) {
    KeyedRowScalar(src, n, key, out);
}

void StaticRuns(const StaticArtRecord& art, SDL_Surface* target, int x, int y) {
    StaticRunsWith(art, target, x, y, ScalarRuns());
}

// The parts of the runs inside the clip, texel by texel.
void StretchedCell(const StretchMap& map, const TexelSource& source, const int* lights,
                   const CellClip& clip, uint8_t* target, int pitch, int x, int y) {
    ForEachRunPart(map, clip, [&](const RunPart& part, size_t first, int row) {
        uint8_t* p = target + static_cast<ptrdiff_t>(y + row) * pitch + 3 * (x + part.column);
        for (size_t t = first; t < first + part.count; ++t, p += 3) {
            uint8_t lit[4];
            LitTexel(source, map.Index(t), map.Weights(t), lights, lit);
            if (lit[3] != 0) {
                // Three bytes only: a fourth would overwrite the next pixel's first byte.
                memcpy(p, lit, 3);
            }
        }
    });
}

}  // namespace generic
}  // namespace kernels
