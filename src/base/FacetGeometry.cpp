/*
 * Picks a facet's dimensions by its number, letting the data size decide between two layouts for
 * facets 0 and 1.
 */
#include "base/FacetGeometry.h"

namespace {
const FacetGeometry kWideFirstFacets = {896, 512};
const FacetGeometry kFixedFacets[kFacetCount] = {{768, 512}, {768, 512}, {288, 200},
                                                 {320, 256}, {181, 181}, {160, 512}};
}  // namespace

FacetGeometry FacetGeometryFor(int facet, uint64_t blocksHeld) {
    if (facet < 0 || facet >= kFacetCount) {
        return FacetGeometry();
    }
    // 458752 blocks give 896 x 512; 458751 give 768 x 512.
    if (facet <= 1 && blocksHeld >= kWideFirstFacets.Blocks()) {
        return kWideFirstFacets;
    }
    return kFixedFacets[facet];
}
