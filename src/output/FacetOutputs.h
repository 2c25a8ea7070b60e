#pragma once

#include <memory>
#include <string>
#include <vector>

#include "output/OutputLock.h"
#include "output/Outputs.h"

// The outputs of a run over every facet (FACET all), made whole or not at all: each
// facet's image is written by its own sink into a temporary folder, and only when every
// facet is done do they take their names. A web map OUTPUT/ gets OUTPUT/facetN/, each a
// web map of its own, with one index.html over them whose facet switch changes the map; a
// BMP or PNG image NAME.EXT gets one image NAME-facetN.EXT per facet.
class FacetOutputs {
public:
    virtual ~FacetOutputs() = default;
    // Makes the temporary folder; false (logged) when it cannot be made.
    virtual bool Begin() = 0;
    // Where the sink of `facet` writes (inside the temporary folder).
    virtual std::string SinkPath(int facet) const = 0;
    // Puts the facets' outputs in place; false when that fails (errno says why).
    virtual bool Finish(const std::vector<int>& facets) = 0;
    // Deletes the temporary folder and all in it.
    virtual void Abort() = 0;
};

std::unique_ptr<FacetOutputs> MakeFacetOutputs(OutputKind kind, const std::string& output);

// The name of facet `facet`'s output: "OUTPUT/facetN/" of a web map, "NAME-facetN.EXT" of
// an image file.
std::string FacetOutputName(OutputKind kind, const std::string& output, int facet);

// The places a run of FACET all writes `facets` to, each to be locked: a web map's folder;
// or each facet's image, the temporary folder's place first.
std::vector<OutputPlace> FacetOutputPlaces(OutputKind kind, const std::string& output,
                                           const std::vector<int>& facets);
