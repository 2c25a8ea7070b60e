#pragma once

#include <cstdint>
#include <string>

namespace writer {

// A sample world: every client data file the program opens, made deterministically from a
// seed. The map files have the full map's geometry (768 x 512 blocks); only the blocks of
// the region get land and statics, the rest stay holes (tile 0 at z 0, no statics).
struct WorldOptions {
    std::string outDir = ".";
    uint32_t seed = 1;
    int blockX = 0;  // region, in blocks
    int blockY = 0;
    int blocksWide = 32;
    int blocksHigh = 32;
    // The variety world (writer/WorldVariety.h) in place of the sample world's tiles.
    bool variety = false;
};

struct WorldSummary {
    int blocks = 0;
    uint64_t statics = 0;
    int landTiles = 0;
    int staticTiles = 0;
};

// Map size of the sample world, in blocks.
constexpr int kWorldBlocksWide = 768;
constexpr int kWorldBlocksHigh = 512;

// Writes map0.mul, statics0.mul, staidx0.mul, tiledata.mul, art.mul, artidx.mul,
// texmaps.mul, texidx.mul, hues.mul, fonts.mul, gumpart.mul, gumpidx.mul, anim.mul,
// anim.idx, skills.mul and skills.idx into outDir. Throws std::invalid_argument for a
// region that is empty or not inside the map, std::runtime_error when a file cannot be
// written.
WorldSummary GenerateWorld(const WorldOptions& options);

}  // namespace writer
