#pragma once

// Map-side helpers shared by the map, patch and block targets: fuzzed map, statics
// index and statics files, the blocks worth reading from them, and seeds of a small world.

#include <string>
#include <vector>

#include "FuzzUtil.h"

class MapLoader;

namespace fuzz {

struct MapFiles {
    std::string map;
    std::string statics;
    std::string index;
};
MapFiles WriteMapFiles(const Bytes& map, const Bytes& index, const Bytes& statics);

struct BlockXY {
    int x;
    int y;
};
// Blocks named by the index's used entries, at most `cap`.
std::vector<BlockXY> NamedBlocks(const Bytes& index, size_t cap);
// The first blocks of the map, its last, blocks outside it, and up to 64 named blocks.
std::vector<BlockXY> BlocksToRead(const Bytes& index);

// Reads each block's land and statics through the map source.
void ReadBlocks(MapLoader& loader, const std::vector<BlockXY>& blocks);

// Map, statics index and statics of a small world in the first blocks (bx 0, by 0..3).
std::vector<Bytes> SeedMapParts();

// The static part of a tile data file (entries from static tile 0), and its file.
Bytes SeedTileDataStatics();
std::string WriteTileDataStatics(const Bytes& statics);

}  // namespace fuzz
