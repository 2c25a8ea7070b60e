/*
 * Turns fuzzed bytes into map, statics and tile data files, picks the blocks worth reading from
 * them, and makes valid seeds. Block choice follows the index: entries in use name blocks, and a
 * fixed list adds edges and coordinates outside the map. ReadBlocks then loads land and statics
 * for each through the given loader.
 */
#include "FuzzWorld.h"

#include "loaders/UOMap.h"
#include "writer/MapWriter.h"
#include "writer/TileDataWriter.h"

namespace fuzz {

namespace {
const int kMapBlocksHigh = 512;  // map 0: 768 x 512 blocks, numbered column by column
const size_t kSeedBlocks = 4;

}  // namespace

MapFiles WriteMapFiles(const Bytes& map, const Bytes& index, const Bytes& statics) {
    // The index comes second in the parameters but last in MapFiles. The names are fixed, so each
    // call overwrites the previous files.
    return {WriteScratch("map0.mul", map), WriteScratch("statics0.mul", statics),
            WriteScratch("staidx0.mul", index)};
}

std::vector<BlockXY> NamedBlocks(const Bytes& index, size_t cap) {
    std::vector<BlockXY> blocks;
    for (uint32_t n : UsedEntries(index, cap)) {
        // Entry 513 is block (1, 1). Entries past the last block are kept: 393216 gives (768, 0),
        // outside the map.
        blocks.push_back(
            {static_cast<int>(n / kMapBlocksHigh), static_cast<int>(n % kMapBlocksHigh)});
    }
    return blocks;
}

std::vector<BlockXY> BlocksToRead(const Bytes& index) {
    std::vector<BlockXY> blocks = {{0, 0},     {0, 1},  {0, 2},  {0, 3},   {1, 0},
                                   {767, 511}, {-1, 0}, {0, -1}, {768, 0}, {0, 512}};
    std::vector<BlockXY> named = NamedBlocks(index, 64);
    blocks.insert(blocks.end(), named.begin(), named.end());
    return blocks;
}

void ReadBlocks(MapLoader& loader, const std::vector<BlockXY>& blocks) {
    for (const BlockXY& b : blocks) {
        MulBlock block;
        loader.LoadMapBlock(b.x, b.y, &block);
        int count = 0;
        // The array belongs to the caller; deleting null is harmless.
        delete[] loader.LoadStatics(b.x, b.y, count);
    }
}

std::vector<Bytes> SeedMapParts() {
    writer::MapWriter world(0);
    for (int by = 0; by < 4; ++by) {
        world.FillBlock(0, by, static_cast<uint16_t>(by + 1), static_cast<int8_t>(by * 5 - 5));
    }
    world.SetCell(3, 4, 2, 20);
    world.SetCell(4, 12, 3, -10);
    world.AddStatic(1, 1, 0, 1);
    world.AddStatic(1, 1, 10, 2, 5);
    world.AddStatic(6, 9, -3, 3);
    world.AddStatic(2, 30, 40, 4);
    world.SetNoStatics(0, 2);
    std::string dir = ScratchDir();
    world.Write(dir + "/seed-map", dir + "/seed-statics", dir + "/seed-index");
    // Column 0 comes first in the files, so four blocks of 196 bytes and four index entries of 12
    // cover the seed world. The order matches WriteMapFiles' parameters.
    return {ReadBytes(dir + "/seed-map", kSeedBlocks * 196),
            ReadBytes(dir + "/seed-index", kSeedBlocks * 12), ReadBytes(dir + "/seed-statics")};
}

Bytes SeedTileDataStatics() {
    writer::TileDataWriter tiles;
    tiles.SetStatic(1, 0x00000040, 10, "wall");
    tiles.SetStatic(2, 0x00000200, 5, "table");
    tiles.SetStatic(3, 0x00000001, 0, "floor");
    tiles.SetStatic(4, 0, 30, "tree");
    std::string path = ScratchDir() + "/seed-tiledata";
    tiles.Write(path, 8);
    Bytes all = ReadBytes(path);
    uint64_t start = writer::TileDataWriter::StaticOffset(0);
    // Only the static part is kept; WriteTileDataStatics puts it back at the same offset.
    return start < all.size() ? Bytes(all.begin() + static_cast<std::ptrdiff_t>(start), all.end())
                              : Bytes();
}

std::string WriteTileDataStatics(const Bytes& statics) {
    return WriteScratchAt("tiledata.mul", writer::TileDataWriter::StaticOffset(0), statics);
}

}  // namespace fuzz
