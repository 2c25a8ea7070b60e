/*
 * Finds the block of a region that holds the most statics, edits copies of its cells and statics,
 * and files both as diffs under the block's number; the map passed in stays unchanged.
 */
#include "writer/WorldDiffs.h"

#include <vector>

#include "writer/WorldTiles.h"

namespace writer::world {

namespace {

// The block of the region with the most statics (the first of equals).
void BusiestBlock(const MapWriter& map, int blockX, int blockY, int blocksWide, int blocksHigh,
                  int& bx, int& by) {
    // With a start of 0 and a strict comparison, a region without statics yields its first block.
    size_t most = 0;
    bx = blockX;
    by = blockY;
    for (int x = blockX; x < blockX + blocksWide; ++x) {
        for (int y = blockY; y < blockY + blocksHigh; ++y) {
            size_t count = map.BlockStatics(x, y).size();
            if (count > most) {
                most = count;
                bx = x;
                by = y;
            }
        }
    }
}

}  // namespace

MapDiffWriter TownDiffs(const MapWriter& map, int blockX, int blockY, int blocksWide,
                        int blocksHigh, uint16_t paving) {
    int bx = 0;
    int by = 0;
    BusiestBlock(map, blockX, blockY, blocksWide, blocksHigh, bx, by);
    std::vector<uint8_t> cells = map.BlockCells(bx, by);
    // A cell is three bytes: the tile number, low byte first, then the altitude, which is kept.
    for (size_t at = 0; at < cells.size(); at += 3) {
        cells[at] = static_cast<uint8_t>(paving & 0xFF);
        cells[at + 1] = static_cast<uint8_t>(paving >> 8);
    }
    std::vector<StaticRecord> kept;
    std::vector<StaticRecord> statics = map.BlockStatics(bx, by);
    for (size_t i = 0; i < statics.size(); i += 2) {
        kept.push_back(statics[i]);
    }
    for (uint8_t y = 0; y < 8; ++y) {
        // Each tree stands at the altitude of its own cell: for y = 3 that byte is at (3 * 8 + 7)
        // * 3 + 2 = 95.
        int8_t z = static_cast<int8_t>(cells[(y * 8u + 7) * 3 + 2]);
        kept.push_back(StaticRecord{StaticTileFor(Kind::Tree, y).id, 7, y, z, 0});
    }
    // Blocks are numbered down each column: with a height of 512, block (2, 5) is 2 * 512 + 5 =
    // 1029.
    uint32_t number =
        static_cast<uint32_t>(bx) * static_cast<uint32_t>(map.Height()) + static_cast<uint32_t>(by);
    MapDiffWriter diffs;
    diffs.AddLand(number, cells);
    diffs.AddStatics(number, kept);
    return diffs;
}

}  // namespace writer::world
