#pragma once

#include <cstdint>
#include <vector>

#include "writer/WorldImage.h"
#include "writer/WorldTiles.h"

// Procedural images of the sample world's tiles.
namespace writer::world {

// Square ground texture, side 64 or 128, 5-5-5 pixels row by row; seamless when tiled.
struct GroundTexture {
    int side = 0;
    std::vector<uint16_t> pixels;
};

GroundTexture MakeGroundTexture(uint32_t seed, const LandTile& tile);

// 44 x 44 land art made from a ground texture laid over the diamond the way the terrain
// drawing lays it, darkened as flat ground is lit; pixels outside the diamond are 0.
Image16 MakeLandArt(const GroundTexture& texture);

// Art of a static tile: transparent where 0, opaque black outline (kBlack).
Image16 MakeStaticArt(uint32_t seed, const StaticTile& tile);

}  // namespace writer::world
