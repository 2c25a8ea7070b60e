/*
 * Makes one web map in several runs, each drawing a share of its tiles, and joins the shares in a
 * finishing run. OpenShares comes first: it puts the share number and the opened folder into the
 * ShareRun and takes the locks. WriteShares relies on both, and either draws the share's rows of
 * tiles and stamps it, or builds the upper zooms and puts the map in place. A stamp holds the JSON
 * of the picture and is written after the share's tiles, so it both marks the share as complete
 * and lets the finish check that the shares belong to the same picture.
 */
#include "batch/RunShares.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/Config.h"
#include "base/Debug.h"
#include "output/Outputs.h"
#include "output/Parallel.h"
#include "output/TilePyramid.h"
#include "platform/Signals.h"

namespace {

void LogError(const std::string& message, int number = 0) {
    VLOG_REASON(message.c_str(), LEVEL_ERROR, number);
}

// What the tiles of every share depend on, one setting a line: the shares and the finish
// must agree on all of it. The client folder is not among them: each machine may have
// its copy of the same files in a place of its own.
std::string SharesSettings(const RunOptions& options) {
    // Indexed by the value of RunOptions::Textures, so a change to the order or number of its
    // values needs the same change here.
    const char* textures[] = {"unset", "tile", "texid"};
    auto line = [](const std::string& key, const std::string& value) {
        return key + " " + value + "\n";
    };
    // An option that changes the tiles needs a line here, or shares drawn with different values of
    // it could pass as parts of one map.
    return line("style", options.style == RunOptions::Style::Radar ? "radar" : "isometric") +
           line("detail", std::to_string(nConfig::detail)) +
           line("area", std::to_string(nConfig::minx) + " " + std::to_string(nConfig::miny) + " " +
                            std::to_string(nConfig::maxx) + " " + std::to_string(nConfig::maxy)) +
           line("facet", std::to_string(options.facet)) +
           line("textures", textures[static_cast<int>(options.textures)]) +
           line("hues", std::to_string(options.hues)) +
           line("diffs", std::to_string(options.diffs)) +
           line("radarshade", std::to_string(options.radarShade)) +
           line("tiles",
                std::string(options.tileFormat == RunOptions::TileFormat::Webp ? "webp " : "png ") +
                    std::to_string(options.tileQuality));
}

std::string ShareName(int share, int count) {
    return "Share " + std::to_string(share) + " of " + std::to_string(count);
}

// Every share has its stamp and none is being drawn: all their locks are free.
bool SharesComplete(MapShares& folder) {
    // The stamps are looked at before any lock is tried, so the message can name all the missing
    // shares at once.
    std::vector<int> missing = folder.Missing();
    if (!missing.empty()) {
        LogError(MissingSharesText(missing, folder.Count()) + " (no stamp in " + folder.Folder() +
                 "); run the missing shares, then --finish again");
        return false;
    }
    for (int share = 0; share < folder.Count(); ++share) {
        if (!folder.Lock(share)) {
            return false;
        }
    }
    return true;
}

bool ReportPasses(PassesResult result, const std::string& name, const MapShares& folder) {
    // There is no default case, which lets a compiler warn when a new PassesResult is not handled
    // here. The return after the switch treats an unknown value as a failure.
    switch (result) {
        case PassesResult::Written:
            return true;
        case PassesResult::WriteFailed:
            LogError("Unable to write the tiles of " + name + " into " + folder.MapFolder(), errno);
            return false;
        case PassesResult::NoMemory:
            LogError("Not enough memory to draw " + name);
            return false;
        case PassesResult::Interrupted:
            LogError("Interrupted by signal " + std::to_string(platform::StopSignal()) + "; " +
                     name + " has no stamp: run it again to complete it (" + folder.Folder() + ")");
            return false;
    }
    return false;
}

// "Share 1 of 3: rows 7 to 13 of the 22 rows of tile squares (256 pixels a side) into ...".
void PrintShare(const std::string& name, const MapPart& part, const std::string& folder) {
    // Finds the first run of ones, taking the rows of a share to be adjacent. For bands 0 0 1 1 1
    // 0, `first` is at 2 and `end` at 5, printed as rows 2 to 4. Without a 1, both are the end of
    // the vector and the share has no rows.
    const auto first = std::find(part.bands.begin(), part.bands.end(), 1);
    const auto end = std::find(first, part.bands.end(), 0);
    const std::string squares = std::to_string(part.bands.size()) + " rows of tile squares (" +
                                std::to_string(part.BandRows()) + " pixels a side)";
    if (first == end) {
        printf("%s: none of the %s, fewer than the shares; only its stamp goes into %s\n",
               name.c_str(), squares.c_str(), folder.c_str());
    } else {
        printf("%s: rows %ld to %ld of the %s into %s\n", name.c_str(),
               static_cast<long>(first - part.bands.begin()),
               static_cast<long>(end - part.bands.begin() - 1), squares.c_str(), folder.c_str());
    }
    // Flushed so that the line appears before the drawing starts, also when standard output is a
    // file or a pipe.
    fflush(stdout);
}

bool DrawShare(ShareRun& run, const PassGeometry& g, const MapDescription& map,
               const std::string& output, bool quiet, const DrawPart& draw) {
    MapShares& folder = *run.folder;
    const int count = folder.Count();
    const std::string name = ShareName(run.share, count);
    MapPart part;
    part.folder = folder.MapFolder();
    part.zooms = ShareZooms(g.width, g.height, count);
    part.bands = ShareBands(g.height, part.zooms, count, run.share);
    // FinishShares reads its source tiles from this same folder under the same condition, so the
    // two tests must change together.
    if (!map.tiles.Lossless()) {
        part.exactFolder = folder.ExactFolder();
    }
    if (!quiet) {
        PrintShare(name, part, folder.Folder());
    }
    WebMapSink sink(output, map, part, g);
    // Begin must succeed before anything is drawn. The passes are limited to the rows that the
    // share's bands need.
    if (!sink.Begin(g.width, g.height) ||
        !ReportPasses(draw(sink, PassRowsOf(part, g)), name, folder)) {
        return false;
    }
    if (!sink.Finish()) {
        LogError("Unable to write the tiles of " + name + " into " + folder.MapFolder(),
                 sink.ErrorNumber());
        return false;
    }
    // The stamp comes last: a failure above leaves the share without one, so OpenShares lets it be
    // drawn again and the finish does not accept it.
    return folder.WriteStamp(run.share, MapJson(map, g.width, g.height));
}

bool FinishShares(ShareRun& run, const PassGeometry& g, const MapDescription& map,
                  const std::string& output, bool quiet) {
    MapShares& folder = *run.folder;
    const std::string picture = MapJson(map, g.width, g.height);
    // The settings leave out the client files, so shares with equal settings can still differ. The
    // stamps are compared as text with the JSON of this run, which takes in the measured size, and
    // one difference stops the finish before it builds a tile.
    for (int share = 0; share < folder.Count(); ++share) {
        if (folder.Stamp(share) != picture) {
            LogError(ShareName(share, folder.Count()) + " in " + folder.Folder() +
                     " was drawn for another picture than this run measured (other client "
                     "files?); delete the folder and run the shares again");
            return false;
        }
    }
    // The number of upper zooms still to be made. With a deepest zoom of 7 and a ShareZooms of 3,
    // `top` is 4 and the finish makes zooms 0 to 3. A small map cannot bring it below 0.
    const int top =
        std::max(0, DeepestZoom(g.width, g.height) - ShareZooms(g.width, g.height, folder.Count()));
    if (!quiet) {
        printf("Finishing %s from %d shares: zooms 0 to %d\n", output.c_str(), folder.Count(),
               top - 1);
        fflush(stdout);
    }
    TilePyramid pyramid(folder.MapFolder(), g.width, g.height, map.tiles);
    if (!map.tiles.Lossless()) {
        pyramid.ReadSourceFrom(folder.ExactFolder(), TileFormat());
    }
    if (!pyramid.BuildAbove(top, EncodingThreads())) {
        LogError(pyramid.Problem());
        return false;
    }
    const std::string work = folder.MapFolder();
    // The viewer page goes into the work folder under the name PutInPlace hands to the callback,
    // so the page is part of the map that is put in place.
    if (!folder.PutInPlace([&](const std::string& page) {
            return WriteMapViewer(work, map, g.width, g.height, page);
        })) {
        LogError("Unable to write the output file " + output, errno);
        return false;
    }
    return true;
}

}  // namespace

// Shares are numbered from 0, so 0 is a request like any other number.
bool WantsShares(const CommandLine& line) {
    return line.share >= 0 || line.finish;
}

SharesStart OpenShares(const CommandLine& line, const RunOptions& options, ShareRun& run) {
    // Checked before `run` is touched: after Usage it has no folder and must not be passed to
    // WriteShares.
    if (OutputKindOf(nConfig::output) != OutputKind::WebMap || options.allFacets) {
        LogError(std::string(line.finish ? "--finish" : "--tiles") +
                 " makes one web map: OUTPUT must name a folder (ending in /) and FACET one "
                 "facet; OUTPUT is " +
                 nConfig::output);
        return SharesStart::Usage;
    }
    // The -1 is what later makes WriteShares take the finishing path.
    run.share = line.finish ? -1 : line.share;
    run.folder = std::make_unique<MapShares>(nConfig::output);
    MapShares& folder = *run.folder;
    const std::string settings = SharesSettings(options);
    if (line.finish) {
        // The folder must be open before its stamps and locks can be asked for, so the order of
        // the two calls matters.
        return folder.OpenForFinish(settings) && SharesComplete(folder) ? SharesStart::Go
                                                                        : SharesStart::Failed;
    }
    if (!folder.OpenForShare(settings, line.shares) || !folder.Lock(line.share)) {
        return SharesStart::Failed;
    }
    // Read with the share's lock held, so no other run can be halfway through the same share: its
    // stamp is there, or the share has to be drawn.
    if (!folder.Stamp(line.share).empty()) {
        if (!line.quiet) {
            printf("%s is done already (its stamp is in %s); nothing to draw\n",
                   ShareName(line.share, line.shares).c_str(), folder.Folder().c_str());
        }
        return SharesStart::Done;
    }
    return SharesStart::Go;
}

// Needs a `run` for which OpenShares returned Go, as both paths dereference run.folder without a
// test.
bool WriteShares(ShareRun& run, const PassGeometry& g, const MapDescription& map,
                 const std::string& output, bool quiet, const DrawPart& draw) {
    if (run.share >= 0) {
        return DrawShare(run, g, map, output, quiet, draw);
    }
    return FinishShares(run, g, map, output, quiet);
}
