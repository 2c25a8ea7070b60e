#pragma once

#include <cstdint>

#include "writer/MapDiffWriter.h"
#include "writer/MapWriter.h"

namespace writer::world {

// Diff entries that visibly change a town of the map: the block of the region (in blocks)
// with the most statics gets land of tile `paving` at each cell's own altitude, loses every
// other static and gains a row of trees along its east edge.
MapDiffWriter TownDiffs(const MapWriter& map, int blockX, int blockY, int blocksWide,
                        int blocksHigh, uint16_t paving);

}  // namespace writer::world
