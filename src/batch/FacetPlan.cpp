/*
 * Works out which facets of a client folder can be drawn and sets the area to a whole facet.
 * PlanFacets makes one plan per facet number, and WhySkipped supplies the reason when a facet is
 * left out. A facet that can be drawn is opened once to learn its size in blocks, the measure
 * SetWholeFacetArea takes. That function writes the shared nConfig area, so it has to be called
 * again for each facet drawn.
 */
#include "batch/FacetPlan.h"

#include <filesystem>
#include <memory>

#include "base/Config.h"
#include "base/Geometry.h"
#include "loaders/UOMap.h"

const char kAllFacetsLine[] =
    "FACET all: every facet whose map files are present is drawn whole; the area keys (MINX, "
    "MINY, MAXX, MAXY) and --area do not apply";

namespace {

// With the error code a path that cannot be examined counts as absent and nothing is thrown.
bool IsFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::string NameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Why the facet of `files` is not drawn; empty when it is.
std::string WhySkipped(const ClientFileSet& f, int facet) {
    // Collects all missing files, so one message names them together, separated by commas.
    std::string missing;
    if (!f.mapFromContainer && !IsFile(f.map.classic)) {
        missing = NameOf(f.map.classic) + " (nor " + NameOf(f.map.path) + ")";
    }
    for (const std::string& file : {f.statics, f.staticsIndex}) {
        if (!IsFile(file)) {
            missing += (missing.empty() ? "" : ", ") + NameOf(file);
        }
    }
    if (!missing.empty()) {
        return "no " + missing;
    }
    // Facet 1 can borrow the files of facet 0. It is then worth drawing only if at least one diff
    // file exists and diffs are in use.
    if (!f.facet1FromFacet0) {
        return "";
    }
    const MapDiffPaths& d = f.diffs;
    bool diffs = false;
    for (const std::string& file : {d.landList, d.land, d.staticsList, d.staticsIndex, d.statics}) {
        diffs = diffs || IsFile(file);
    }
    if (!diffs || !f.useDiffs) {
        return "no map" + std::to_string(facet) + ".mul, and " +
               (diffs ? "its diff files are ignored (DIFFS 0)" : "no diff files of facet 1") +
               ": it would be facet 0 again";
    }
    return "";
}

}  // namespace

std::vector<FacetPlan> PlanFacets(const std::string& mulpath, const RunOptions& options) {
    const std::string folder = Game::ClientFolder(mulpath);
    std::vector<FacetPlan> plans;
    for (int facet = 0; facet < kFacetCount; ++facet) {
        FacetPlan plan;
        plan.facet = facet;
        plan.files = Game::ChooseFiles(folder, facet);
        // Set before WhySkipped and NewMapLoader, which both take the file set with this choice in
        // it.
        plan.files.useDiffs = options.diffs;
        plan.skipped = WhySkipped(plan.files, facet);
        plan.present = plan.skipped.empty();
        if (plan.present) {
            std::unique_ptr<UOMapLoader> map(Game::NewMapLoader(plan.files, facet));
            // When the loader misses a file, blocks keeps its initial value although the plan
            // counts as present.
            if (map->GetMissingFile().empty()) {
                plan.blocks = {map->GetWidth(), map->GetHeight()};
            }
        }
        plans.push_back(plan);
    }
    return plans;
}

void SetWholeFacetArea(const FacetGeometry& blocks) {
    nConfig::minx = 0;
    nConfig::miny = 0;
    // The edges are inclusive, hence the -1: a width of 10 blocks ends at cell 10 * BLOCK_CELLS -
    // 1.
    nConfig::maxx = blocks.width * BLOCK_CELLS - 1;
    nConfig::maxy = blocks.height * BLOCK_CELLS - 1;
    nConfig::DeriveBlockBounds();
}
