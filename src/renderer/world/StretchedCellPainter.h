#pragma once

// Evenly lit stretched cells kept ready to copy.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "renderer/kernels/StretchedCell.h"

// A stretched cell lit evenly (all four corner lights equal), ready to copy: such cells
// (water, plains) repeat often with the same texture, shape and light.
struct LitCell {
    struct Span {
        int32_t row;
        uint16_t first;  // columns first..end-1 of the row are drawn
        uint16_t end;
    };
    std::vector<uint8_t> rgb;  // 44 x height pixels of red, green, blue; only spans are set
    std::vector<Span> spans;
};

// Draws a stretched cell like CompositeStretched, taking evenly lit cells of the texture
// `texmapId` from a bounded cache of finished cells. `textureLoads` counts the ground
// textures the caller's image cache has read so far (TextureBuffer::GroundLoads): the cache
// is emptied whenever it changes, as the texture of an id may then differ; the memory of
// the cells it drops is kept for the next ones.
class StretchedCellPainter {
public:
    void Draw(const StretchMap& map, int dTop, int dBottom, int dRight, int texmapId,
              unsigned long textureLoads, const TexelSource& texture, const int* lights,
              SDL_Surface* target, int x, int y);
    size_t CachedCells() const { return cells.size(); }

private:
    void Clear();

    std::unordered_map<uint64_t, LitCell> cells;
    std::vector<LitCell> spare;
    unsigned long loadsSeen = 0;  // the textureLoads the cells were made with
};
