#pragma once

#include <cstdint>
#include <string>

#include "base/FacetGeometry.h"
#include "writer/UopWriter.h"

namespace writer {

// A sample world: every client data file the program opens, made deterministically from a
// seed. The map files have the full geometry of their facet (768 x 512 blocks for facet
// 0); only the blocks of the region get land and statics, the rest stay holes (tile 0 at
// z 0, no statics). The land and statics of a block depend only on the seed and the
// block's coordinates, whatever the facet.
struct WorldOptions {
    std::string outDir = ".";
    uint32_t seed = 1;
    int blockX = 0;  // region, in blocks
    int blockY = 0;
    int blocksWide = 32;
    int blocksHigh = 32;
    // The variety world (writer/WorldVariety.h) in place of the sample world's tiles.
    bool variety = false;
    int facet = 0;               // writes mapN.mul, staticsN.mul, staidxN.mul of facet N
    bool wideMap = false;        // facets 0 and 1: 896 x 512 blocks instead of 768 x 512
    bool newerTileData = false;  // tiledata.mul in the newer layout, with the land tiles'
                                 // texture ids equal to their tile ids
    // A modern folder: map, art and gumps in the containers of newer clients
    // (mapNLegacyMUL.uop, artLegacyMUL.uop, gumpartLegacyMUL.uop) instead of their .mul
    // files, their entries stored as `containers` says.
    bool modern = false;
    UopLayout containers;
    // Hued statics written already recoloured (world::RecolouredTiles): what HUES 1 draws of
    // the world, drawn with HUES 0. For tests.
    bool recolouredHues = false;
    // The facet's diff files besides its map (writer/WorldDiffs.h): they change the town
    // block of the region.
    bool diffs = false;
};

struct WorldSummary {
    int blocks = 0;
    uint64_t statics = 0;
    int landTiles = 0;
    int staticTiles = 0;
};

// The map size the options give, in blocks (0 x 0 for a facet outside 0..5).
FacetGeometry WorldGeometry(const WorldOptions& options);

// About a sixth of the statics carry a hue (world::HueStatics), chosen apart from all the
// rest, which is the same as without hues.
// Writes mapN.mul, staticsN.mul, staidxN.mul, tiledata.mul, art.mul, artidx.mul,
// texmaps.mul, texidx.mul, hues.mul, fonts.mul, gumpart.mul, gumpidx.mul, anim.mul,
// anim.idx, skills.mul, skills.idx and radarcol.mul (with `diffs` also the five diff files
// mapdiflN.mul, mapdifN.mul, stadiflN.mul, stadifiN.mul, stadifN.mul) into outDir (a modern folder
// has the containers in place of the map, art and gump files). Throws std::invalid_argument for a
// region that is empty or not inside the map, std::runtime_error when a file cannot be
// written.
WorldSummary GenerateWorld(const WorldOptions& options);

}  // namespace writer
