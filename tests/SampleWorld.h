#pragma once

#include "TestUtil.h"
#include "WorldTestUtil.h"

// The small sample world of the whole-program output tests (WriteSmallSampleWorld), in a
// temporary folder of its own, which the caller deletes.
inline TempDir* MakeSmallWorld() {
    TempDir* world = new TempDir();
    WriteSmallSampleWorld(world->path);
    return world;
}
