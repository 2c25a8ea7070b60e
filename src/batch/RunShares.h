#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/RunOptions.h"
#include "batch/BatchPasses.h"
#include "batch/CommandLine.h"
#include "output/MapShares.h"
#include "output/WebMapSink.h"

// A run of --tiles K/N (one share of a web map) or --finish (the map after its shares).
struct ShareRun {
    int share = -1;  // K; -1 for the finish
    std::unique_ptr<MapShares> folder;
};

// Whether the command line asks for a share or the finish.
bool WantsShares(const CommandLine& line);

enum class SharesStart { Go, Done, Failed, Usage };

// Before the area is measured: the output must be one web map (Usage, logged, when not);
// the shares folder is opened (made by the first share) with the run's settings, and the
// share's lock taken (Done when the share has its stamp already: there is nothing to
// draw); for the finish every share must have its stamp (the missing ones are named) and
// none may be drawing. Failed (logged) when any of it fails.
SharesStart OpenShares(const CommandLine& line, const RunOptions& options, ShareRun& run);

// Draws the pass rows `rows` of the image into `sink`.
using DrawPart = std::function<PassesResult(ImageSink& sink, const PassRowSelection& rows)>;

// After the area is measured, for the image `g` describes: the share's tiles drawn by
// `draw` into the shares folder and its stamp written; or, for the finish, the zooms above
// the shares built from their tiles, the page written and the map put in place of
// `output`. False (logged) when that fails.
bool WriteShares(ShareRun& run, const PassGeometry& g, const MapDescription& map,
                 const std::string& output, bool quiet, const DrawPart& draw);
