/*
 * Draws a stretched cell either by compositing it directly or, when its four lights are equal and
 * the target is plain 24-bit, by copying a finished picture of it. The picture is looked up by a
 * key of shape, light and texture id, and built on a miss. A change in the caller's count of
 * texture loads empties the cache before the lookup, so no picture outlives the texture it was
 * made from.
 */
#include "renderer/world/StretchedCellPainter.h"

#include <algorithm>

#include "base/Geometry.h"

namespace {

const size_t MAX_CACHED_CELLS = 4096;

// The range of a signed number of that many bits: 12 bits take -2048..2047.
bool FitsBits(int v, int bits) {
    return v >= -(1 << (bits - 1)) && v < (1 << (bits - 1));
}

// The cell's pixels lit, and the spans of those drawn (alpha not 0): within a run, the
// neighbouring drawn pixels. Pixels outside the spans are left as they were.
void BuildLitCell(const StretchMap& map, const TexelSource& source, const int* lights,
                  LitCell* cell) {
    cell->rgb.resize(static_cast<size_t>(CELL_WIDTH) * map.height * 3);
    cell->spans.clear();
    // Counts texels across all runs without restarting, as the map stores them run after run. A
    // transparent pixel must advance it too, which is why the loop header does so.
    size_t t = 0;
    for (size_t r = 0; r < map.runCount; ++r) {
        const StretchRun& run = map.runs[r];
        uint8_t* line = &cell->rgb[3 * static_cast<size_t>(run.row) * CELL_WIDTH];
        bool open = false;  // whether the last span ends at the previous pixel
        for (int column = run.column; column < run.column + run.count; ++column, ++t) {
            uint8_t lit[4];
            LitTexel(source, map.Index(t), map.Weights(t), lights, lit);
            if (lit[3] == 0) {
                open = false;
                continue;
            }
            memcpy(line + 3 * column, lit, 3);
            // With columns 10, 11 and 13 drawn and 12 transparent, this leaves the spans 10..12
            // and 13..14, each end exclusive.
            if (open) {
                ++cell->spans.back().end;
            } else {
                cell->spans.push_back(
                    {run.row, static_cast<uint16_t>(column), static_cast<uint16_t>(column + 1)});
                open = true;
            }
        }
    }
}

void CopyLitCell(const LitCell& cell, SDL_Surface* target, int x, int y) {
    const SDL_Rect& clip = target->clip_rect;
    const int x0 = clip.x, y0 = clip.y, x1 = clip.x + clip.w, y1 = clip.y + clip.h;
    uint8_t* pixels = static_cast<uint8_t*>(target->pixels);
    for (const LitCell::Span& s : cell.spans) {
        int ty = y + s.row;
        // Clipping moves the source along with the target: with x = -5, a clip edge at 0 and a
        // span 0..20, columns 0..14 of the target are filled from column 5 of the cell on.
        int first = std::max(x + s.first, x0);
        int end = std::min(x + s.end, x1);
        if (ty < y0 || ty >= y1 || first >= end) {
            continue;
        }
        memcpy(pixels + static_cast<ptrdiff_t>(ty) * target->pitch + 3 * first,
               &cell.rgb[3 * (static_cast<size_t>(s.row) * CELL_WIDTH + (first - x))],
               3 * static_cast<size_t>(end - first));
    }
}

}  // namespace

void StretchedCellPainter::Draw(const StretchMap& map, int dTop, int dBottom, int dRight,
                                int texmapId, unsigned long textureLoads, const TexelSource& source,
                                const int* lights, SDL_Surface* target, int x, int y) {
    bool even = lights[0] == lights[1] && lights[1] == lights[2] && lights[2] == lights[3];
    // Each value that goes into the key must fit its field, or two different cells could share one
    // picture. The surface conditions are there because CopyLitCell writes three bytes a pixel
    // straight into its memory, without locking.
    if (!source.bytes || !even || !PackedRgb24(target) || SDL_MUSTLOCK(target) ||
        !FitsBits(dTop, 12) || !FitsBits(dBottom, 12) || !FitsBits(dRight, 12) ||
        !FitsBits(lights[0], 12) || texmapId < 0 || texmapId > 0xFFFF) {
        CompositeStretched(map, source, lights, target, x, y);
        return;
    }
    // Twelve bits each for dTop, dBottom, dRight and the light, then sixteen for the texture id
    // from bit 48. One light is enough, as all four are equal here.
    uint64_t key =
        static_cast<uint64_t>(dTop & 0xFFF) | static_cast<uint64_t>(dBottom & 0xFFF) << 12 |
        static_cast<uint64_t>(dRight & 0xFFF) << 24 |
        static_cast<uint64_t>(lights[0] & 0xFFF) << 36 | static_cast<uint64_t>(texmapId) << 48;
    if (loadsSeen != textureLoads) {
        loadsSeen = textureLoads;
        Clear();
    }
    auto found = cells.find(key);
    if (found == cells.end()) {
        if (cells.size() >= MAX_CACHED_CELLS) {
            Clear();
        }
        found = cells.emplace(key, LitCell()).first;
        // What a reused cell held does not matter: BuildLitCell resizes its pixels and clears its
        // spans, and only pixels within spans are copied.
        if (!spare.empty()) {
            found->second = std::move(spare.back());
            spare.pop_back();
        }
        BuildLitCell(map, source, lights, &found->second);
    }
    CopyLitCell(found->second, target, x, y);
}

// A new cell takes its memory from `spare` while there is any, so `cells` and `spare` together
// never hold more than MAX_CACHED_CELLS.
void StretchedCellPainter::Clear() {
    for (auto& held : cells) {
        spare.push_back(std::move(held.second));
    }
    cells.clear();
}
