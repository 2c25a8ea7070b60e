#pragma once

#include "TestUtil.h"
#include "writer/WorldGen.h"

// A generated world of 8 x 7 blocks from block (299, 119), in a temporary folder of its own
// (the caller deletes it): the area of cells 2400..2447 x 960..999 in it is about 2000
// pixels a side at full detail.
inline TempDir* MakeSmallWorld() {
    TempDir* world = new TempDir();
    writer::WorldOptions o;
    o.outDir = world->path;
    o.seed = 3;
    o.blockX = 299;
    o.blockY = 119;
    o.blocksWide = 8;
    o.blocksHigh = 7;
    writer::GenerateWorld(o);
    return world;
}
