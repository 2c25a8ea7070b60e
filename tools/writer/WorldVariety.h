#pragma once

#include <cstdint>
#include <vector>

#include "writer/WorldImage.h"
#include "writer/WorldStatics.h"
#include "writer/WorldTerrain.h"
#include "writer/WorldTiles.h"

// A world with the variety of a real map, for measuring the drawing: many land tiles, each
// with its own land art and ground texture, thousands of static images, regional palettes
// of both, every cell sloped and dense town blocks. It shares the sample world's height
// field; everything else is a function of the seed and the cell alone.
namespace writer::world {

constexpr int kVarietyLandTiles = 1800;
constexpr uint16_t kFirstVarietyLand = 0x0100;
constexpr int kVarietyStatics = 6000;
constexpr uint16_t kFirstVarietyStatic = 0x2000;
// Blocks per side of a region, which draws on its own palette of tiles and statics.
constexpr int kVarietyRegion = 8;

// The land tiles: 300 per ground kind, a third of them with 128 x 128 textures.
const std::vector<LandTile>& VarietyLandTiles();

// Static tile of index 0..kVarietyStatics-1: its image (16..64 x 16..140 pixels) and its
// height in altitude units.
uint16_t VarietyStaticTile(int index);
Image16 MakeVarietyStatic(uint32_t seed, int index);
uint8_t VarietyStaticHeight(uint32_t seed, int index);

// The cells of block (bx, by): the sample world's ground kinds and heights, with tiles
// from the region's palette and altitudes varied so that no cell is flat.
BlockCells VarietyBlock(const Terrain& terrain, uint32_t seed, int bx, int by);

// Statics of a block: a few per open cell from the region's palette, 60..160 in the blocks
// of towns.
void PlaceVarietyStatics(uint32_t seed, int bx, int by, const BlockCells& cells,
                         std::vector<PlacedStatic>& out);

}  // namespace writer::world
