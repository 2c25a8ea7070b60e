#pragma once

#include <cstdint>
#include <vector>

#include "writer/WorldTerrain.h"

// What stands on the sample world's land: vegetation and rocks, road cobbles, houses.
namespace writer::world {

struct PlacedStatic {
    int x, y;  // world cell
    int z;
    uint16_t tile;
    uint16_t hue = 0;  // the statics record's hue field (HueStatics)
};

// Appends the statics of block (bx, by), whose cells are given, in drawing-independent
// order (per cell: floor, walls storey by storey, roof).
void PlaceStatics(const Terrain& terrain, uint32_t seed, int bx, int by, const BlockCells& cells,
                  std::vector<PlacedStatic>& out);

}  // namespace writer::world
