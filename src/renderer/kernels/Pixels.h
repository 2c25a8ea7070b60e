#pragma once

// Pixel helpers every version of the kernels shares: the generic loops, which the x86
// versions also use for what is left over after their groups.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "loaders/StaticArtRecord.h"
#include "renderer/kernels/Kernels.h"
#include "renderer/kernels/StretchedCell.h"

namespace kernels {

// A 5-5-5 pixel to 3 bytes: each channel's five bits shifted up by three, as SDL's blit
// writes them.
inline void StorePixel(uint16_t p, uint8_t* out) {
    out[0] = static_cast<uint8_t>((p >> 7) & 0xF8);
    out[1] = static_cast<uint8_t>((p >> 2) & 0xF8);
    out[2] = static_cast<uint8_t>((p << 3) & 0xF8);
}

// The n pixels of a keyed row from src on that are not the key, to out.
inline void KeyedRowScalar(const uint8_t* src, int n, uint16_t key, uint8_t* out) {
    for (int k = 0; k < n; ++k) {
        uint16_t p;
        memcpy(&p, src + 2 * k, 2);
        if (p != key) {
            StorePixel(p, out + 3 * k);
        }
    }
}

// The n pixels of a run from src on to out, all of them drawn: a run's pixels are opaque
// whatever their value.
inline void RunScalar(const uint8_t* src, int n, uint8_t* out) {
    for (int k = 0; k < n; ++k) {
        uint16_t p;
        memcpy(&p, src + 2 * k, 2);
        StorePixel(p, out + 3 * k);
    }
}

struct ScalarRuns {
    void operator()(const uint8_t* src, int n, uint8_t* out) const { RunScalar(src, n, out); }
};

// The runs of a whole static record into a packed 24-bit target, clipped to the target's
// clip rectangle: each run is one clipped conversion by drawRun(src, n, out), without
// looking at transparent pixels, as the record names none.
template <class DrawRun>
inline void StaticRunsWith(const StaticArtRecord& art, SDL_Surface* target, int x, int y,
                           DrawRun drawRun) {
    const SDL_Rect& clip = target->clip_rect;
    // The image's columns left..right-1 and rows top..bottom-1 inside the clip.
    const int left = std::max(clip.x - x, 0);
    const int right = std::min(clip.x + clip.w - x, static_cast<int>(art.width));
    const int top = std::max(clip.y - y, 0);
    const int bottom = std::min(clip.y + clip.h - y, static_cast<int>(art.height));
    for (int row = top; row < bottom && left < right; ++row) {
        ByteReader runs(nullptr, 0);
        if (!art.RowStart(static_cast<uint32_t>(row), &runs)) {
            continue;
        }
        uint8_t* out =
            static_cast<uint8_t*>(target->pixels) + static_cast<ptrdiff_t>(y + row) * target->pitch;
        auto draw = [=](uint32_t column, const uint8_t* pixels, uint16_t count) {
            const int first = std::max(static_cast<int>(column), left);
            const int end = std::min(static_cast<int>(column) + count, right);
            if (first < end) {
                drawRun(pixels + 2 * (first - static_cast<int>(column)), end - first,
                        out + 3 * (x + first));
            }
        };
        WalkStaticRow(runs, art.width, draw, [](uint32_t, uint16_t, ByteReader&) { return false; });
    }
}

// The texels skip..skip+count-1 of a run, drawn at columns column..column+count-1.
struct RunPart {
    size_t skip;
    size_t count;
    int column;
};

inline RunPart ClipRun(const StretchRun& run, const CellClip& clip) {
    const int first = std::max<int>(run.column, clip.left);
    const int end = std::min<int>(run.column + run.count, clip.right);
    if (run.row < clip.top || run.row >= clip.bottom || first >= end) {
        return {0, 0, first};
    }
    return {static_cast<size_t>(first - run.column), static_cast<size_t>(end - first), first};
}

// Calls draw(part, first, row) for each run's part inside the clip, `first` being the
// number of the part's first texel in the map.
template <class Draw>
void ForEachRunPart(const StretchMap& map, const CellClip& clip, Draw draw) {
    size_t first = 0;
    for (size_t r = 0; r < map.runCount; ++r) {
        const StretchRun& run = map.runs[r];
        const RunPart part = ClipRun(run, clip);
        if (part.count > 0) {
            draw(part, first + part.skip, run.row);
        }
        first += run.count;
    }
}

}  // namespace kernels
