#pragma once

#include <string>
#include <vector>

#include "base/FacetGeometry.h"
#include "base/RunOptions.h"
#include "legacy/Game.h"

// One facet of a run over every facet (FACET all): whether its map files are there, and
// its whole extent.
struct FacetPlan {
    int facet = 0;
    bool present = false;
    std::string skipped;  // not present: why, "no map2.mul (nor map2LegacyMUL.uop)"
    ClientFileSet files;
    FacetGeometry blocks;  // the facet's size in blocks; 0 x 0 when its map cannot be opened
};

// Every facet 0..5 of the client folder `mulpath`, found as a render of that facet finds
// its files: present when its map (the map file or its container) and its statics and
// statics index are there; facet 1 of an older client (no map of its own) only when the
// facet's diff files are there and used, since facet 0's map alone is facet 0 again.
std::vector<FacetPlan> PlanFacets(const std::string& mulpath, const RunOptions& options);

// The line said when the area does not apply.
extern const char kAllFacetsLine[];

// The cells of the facet's whole extent as the area: MINX..MAXX, MINY..MAXY and the blocks.
void SetWholeFacetArea(const FacetGeometry& blocks);
