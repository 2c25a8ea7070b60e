#pragma once

#include <SDL.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

// Where the pixels of a stretched land cell take their texels from. Cells of the same
// shape (corner heights relative to the left corner) and texture size map pixels to
// texels identically, so the mapping is made once per shape and reused; only the texels
// and the corner lights differ from cell to cell.
struct StretchTexel {
    int32_t row;         // in the cell's image, 0..h-1
    uint16_t column;     // 0..43
    uint16_t weights;    // index into the flattened bilinear table
    uint32_t texOffset;  // byte offset of the texel in the texture's pixels
};

struct StretchMap {
    std::vector<StretchTexel> texels;  // each image pixel at most once, row by row
    int height = 0;                    // rows of the cell's image
};

// The mapping of a cell image of height h whose top row lies `off` rows above the left
// corner, for a square 32-bit texture of `size` pixels with rows `pitch` bytes apart.
void BuildStretchMap(int dTop, int dBottom, int dRight, int size, int pitch, int h, int off,
                     StretchMap* map);

// Mappings by shape and texture size, as the terrain pass asks for them. Bounded: when
// full it starts over, keeping the memory of the mappings it drops for the next ones.
class StretchMapCache {
public:
    // The mapping for a cell whose height and offset follow from CalcStretchHeight.
    const StretchMap& Get(int dTop, int dBottom, int dRight, int size, int pitch);
    size_t Count() const { return maps.size(); }

private:
    std::unordered_map<uint64_t, StretchMap> maps;
    std::vector<std::vector<StretchTexel>> spare;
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

// Draws a cell mapped by `map` with its image's top-left at (x, y) into target, clipped
// to the target's clip rectangle: each texel whose alpha is not 0, lit by the four corner
// lights, replaces the target pixel.
void CompositeStretched(const StretchMap& map, const SDL_Surface* texture, const int* lights,
                        SDL_Surface* target, int x, int y);

// A stretched cell lit evenly (all four corner lights equal), ready to copy: such cells
// (water, plains) repeat often with the same texture, shape and light.
struct LitCell {
    struct Span {
        int32_t row;
        uint16_t first;  // columns first..end-1 of the row are drawn
        uint16_t end;
    };
    std::vector<uint8_t> rgb;  // 44 x height pixels of red, green, blue
    std::vector<Span> spans;
};

// Draws a stretched cell like CompositeStretched, taking evenly lit cells of the texture
// `texmapId` from a bounded cache of finished cells. The cache is emptied whenever any
// ground texture has been loaded since, as the texture of an id may then differ.
class StretchedCellPainter {
public:
    void Draw(const StretchMap& map, int dTop, int dBottom, int dRight, int texmapId,
              const SDL_Surface* texture, const int* lights, SDL_Surface* target, int x, int y);
    size_t CachedCells() const { return cells.size(); }

private:
    std::unordered_map<uint64_t, LitCell> cells;
    unsigned long textureLoads = 0;  // Texture::LoadCount() when the cells were made
};
