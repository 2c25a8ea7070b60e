#pragma once

#include <cstdint>

// The size of a facet's map in blocks of 8 x 8 cells. Blocks are numbered column by
// column: bx * height + by.
struct FacetGeometry {
    int width = 0;
    int height = 0;

    uint64_t Blocks() const { return static_cast<uint64_t>(width) * static_cast<uint64_t>(height); }
    bool operator==(const FacetGeometry& o) const { return width == o.width && height == o.height; }
};

// Facets are numbered 0..kFacetCount - 1.
const int kFacetCount = 6;

// Which facet a map source reads.
struct Facet {
    int number = 0;
};

// The geometry of facet `facet` whose map data holds `blocksHeld` blocks (a map file's
// size divided by 196, or the blocks a container's entries hold). Facets 0 and 1 are
// 896 x 512 blocks when the data holds that many, else 768 x 512; 2 is 288 x 200, 3 is
// 320 x 256, 4 is 181 x 181 and 5 is 160 x 512. Other numbers: 0 x 0.
FacetGeometry FacetGeometryFor(int facet, uint64_t blocksHeld);
