/*
 * Brings an existing web map up to date by drawing only the tiles whose blocks changed. An
 * AreaUpdate holds two manifests, `old` as read from the folder and `now` as being made. Measure
 * fills `now` from `old` and the changed blocks, Plan compares them and answers with tiles,
 * nothing or the whole map, and DrawTiles carries out a list of tiles. They must run in that
 * order, as they share the manifests, the flags `measured` and `checksummed`, and the reason in
 * `whole`.
 */
#include "batch/RunUpdate.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "base/Config.h"
#include "base/Debug.h"
#include "batch/BatchPasses.h"
#include "batch/CommandLine.h"
#include "legacy/Game.h"
#include "loaders/BlockChecksum.h"
#include "loaders/UOMap.h"
#include "output/BitmapOutput.h"
#include "output/MapFolder.h"
#include "output/MarkerLayer.h"
#include "output/Outputs.h"
#include "output/TilePyramid.h"
#include "platform/Signals.h"
#include "renderer/draw/Renderer.h"
#include "renderer/world/DrawContext.h"
#include "renderer/world/ImageStore.h"
#include "renderer/world/MapBlock.h"

namespace fs = std::filesystem;

namespace {

const char* Bool(bool value) {
    return value ? "1" : "0";
}

const char* TexturesText(RunOptions::Textures textures) {
    switch (textures) {
        case RunOptions::Textures::Tile:
            return "tile";
        case RunOptions::Textures::TexId:
            return "texid";
        case RunOptions::Textures::Unset:
            break;
    }
    return "unset";
}

// Adds the identity of the file at `path` under `name`, when it can be read.
void AddFile(std::vector<MapManifest::File>& files, const std::string& name,
             const std::string& path) {
    MapManifest::File file;
    file.name = name;
    // An unreadable file gets no entry, so a file that appears or goes missing alters the list
    // just as a changed one does.
    if (IdentifyFile(path, file.size, file.checksum)) {
        files.push_back(file);
    }
}

// Runs work() on the calling thread and up to threads - 1 more.
template <class Work>
void OnThreads(int threads, const Work& work) {
    // Every thread runs the whole of `work`, which must therefore share out its pieces itself, as
    // ChecksumBlocks does with an atomic counter. Each helper gets its own copy of `work`, so
    // common state has to be captured by reference.
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the calling thread does what is left
        }
    }
    work();
    // All helpers are joined before the return, so `work` may refer to locals of the caller.
    // Destroying a std::thread that was not joined would end the program.
    for (std::thread& t : helpers) {
        t.join();
    }
}

// The bounds are narrowed to 16 bits: positions must lie within -32768 to 32767 and sizes within 0
// to 65535, or they wrap.
void SetExtent(MapManifest::Block& b, const WideRect& extent, const WideRect& bounds) {
    b.x = extent.x;
    b.y = extent.y;
    b.w = extent.w;
    b.h = extent.h;
    b.boundsX = static_cast<int16_t>(bounds.x);
    b.boundsY = static_cast<int16_t>(bounds.y);
    b.boundsW = static_cast<uint16_t>(bounds.w);
    b.boundsH = static_cast<uint16_t>(bounds.h);
}

WideRect ExtentOf(const MapManifest::Block& b) {
    return {b.x, b.y, b.w, b.h};
}

WideRect BoundsOf(const MapManifest::Block& b) {
    return {b.boundsX, b.boundsY, b.boundsW, b.boundsH};
}

// A pending block has checksum 0, so it differs from a block that was just checksummed and is
// drawn again.
bool SameBlock(const MapManifest::Block& a, const MapManifest::Block& b) {
    return a.checksum == b.checksum;
}

}  // namespace

// One line for each setting that shapes the picture. The program's version is among them, so a map
// drawn by another version gives a different text.
std::string PictureSettings(const RunOptions& options, int detail) {
    std::string text = "VERSION " + VersionText(Program::Batch) + "\n";
    text += std::string("STYLE ") +
            (options.style == RunOptions::Style::Radar ? "radar" : "isometric") + "\n";
    text += "FACET " + std::to_string(options.facet) + "\n";
    text += "AREA " + std::to_string(nConfig::minx) + " " + std::to_string(nConfig::miny) + " " +
            std::to_string(nConfig::maxx) + " " + std::to_string(nConfig::maxy) + "\n";
    text += "DETAIL " + std::to_string(detail) + "\n";
    text += std::string("TEXTURES ") + TexturesText(options.textures) + "\n";
    text += std::string("HUES ") + Bool(options.hues) + "\n";
    text += std::string("DIFFS ") + Bool(options.diffs) + "\n";
    text += std::string("RADARSHADE ") + Bool(options.radarShade) + "\n";
    text += std::string("TILEFORMAT ") +
            (options.tileFormat == RunOptions::TileFormat::Webp ? "webp" : "png") + "\n";
    text += "TILEQUALITY " + std::to_string(options.tileQuality) + "\n";
    // Only the names of the markers files go in here; their contents count through PictureFiles.
    text += "MARKERS";
    for (const std::string& file : options.markers) {
        text += " " + file;
    }
    return text + "\n";
}

std::vector<MapManifest::File> PictureFiles(const RunOptions& options,
                                            const std::string& clientFolder) {
    const std::string folder = Game::ClientFolder(clientFolder);
    ClientFileSet set = Game::ChooseFiles(folder, options.facet);
    std::vector<MapManifest::File> files;
    // The list holds bare file names, so the same client files in another folder give the same
    // entries.
    auto name = [](const std::string& path) { return fs::path(path).filename().string(); };
    if (set.artFromContainer) {
        AddFile(files, name(set.art.path), set.art.path);
    } else {
        AddFile(files, name(set.art.classic), set.art.classic);
        AddFile(files, name(set.artIndex), set.artIndex);
    }
    // The map itself is not listed: its changes are found block by block through the checksums,
    // while a change to one of these files can touch the picture anywhere.
    std::vector<std::string> names = {"texmaps.mul", "texidx.mul", "tiledata.mul", "verdata.mul"};
    // Listed only when they are used, so a new hues.mul does not matter to a map drawn without
    // hues.
    if (options.hues) {
        names.push_back("hues.mul");
    }
    if (options.style == RunOptions::Style::Radar) {
        names.push_back("radarcol.mul");
    }
    for (const std::string& n : names) {
        AddFile(files, n, Game::ClientFile(folder, n));
    }
    for (const std::string& markers : options.markers) {
        AddFile(files, markers, markers);
    }
    return files;
}

// An empty text means that the update can go ahead; otherwise it is the first problem found, ready
// to be shown.
std::string UpdateProblem(const RunOptions& options, const std::string& output) {
    if (OutputKindOf(output) != OutputKind::WebMap) {
        return "--update needs a web map: OUTPUT " + output + " does not end in /";
    }
    if (options.allFacets) {
        return "--update draws one facet; FACET all is not updated";
    }
    if (options.style == RunOptions::Style::Radar) {
        return "--update draws the isometric picture; a radar map is drawn whole";
    }
    return std::string();
}

// The block range in nConfig must be set before this runs, as it is copied here and fixes the
// number of blocks. WebP of quality 100 counts as lossless.
AreaUpdate::AreaUpdate(std::string folder, const RunOptions& options, int mapDetail,
                       int threadCount, bool quietRun)
    : output(std::move(folder)),
      detail(mapDetail),
      threads(std::max(threadCount, 1)),
      quiet(quietRun),
      lossy(options.tileFormat == RunOptions::TileFormat::Webp && options.tileQuality < 100) {
    // All trailing slashes go, so "maps/a//" becomes "maps/a", but a lone "/" stays.
    while (output.size() > 1 && output.back() == '/') {
        output.pop_back();  // the folder's name, as the record's paths are taken from it
    }
    std::error_code ec;
    shown = fs::absolute(output, ec).lexically_normal().string();
    now.settings = PictureSettings(options, detail);
    now.files = PictureFiles(options, nConfig::mulpath);
    now.minBlockX = nConfig::minblockx;
    now.minBlockY = nConfig::minblocky;
    now.maxBlockX = nConfig::maxblockx;
    now.maxBlockY = nConfig::maxblocky;
    // Both ends belong to the range: blocks 10 to 12 make 12 - 10 + 1 = 3 columns.
    now.blocks.resize(static_cast<size_t>(now.maxBlockX - now.minBlockX + 1) *
                      static_cast<size_t>(now.BlocksHigh()));
}

// Reads the folder's manifest; false, with the reason for drawing the whole map, when it
// is missing or damaged or what shapes the whole picture changed.
bool AreaUpdate::ReadOld() {
    // DrawTiles builds the upper zooms from tile files, and lossy ones would pass their losses on
    // to each zoom above. The manifest is not even read in this case.
    if (lossy) {
        whole = "lossy WebP tiles are not rebuilt from their files; the whole map is drawn again";
        return false;
    }
    std::string why;
    // A missing manifest only gives the reason for a whole drawing; a damaged one is also logged
    // as a warning.
    switch (ReadManifest(output, old, why)) {
        case ManifestState::Missing:
            whole = "no manifest in " + shown + "; the whole map is drawn";
            return false;
        case ManifestState::Damaged: {
            std::string message = "The manifest " + shown + "/" + kManifestName +
                                  " cannot be used (" + why + "); the whole map is drawn again";
            VLOG(message.c_str(), LEVEL_WARNING);
            whole = "the manifest is damaged; the whole map is drawn again";
            return false;
        }
        case ManifestState::Read:
            break;
    }
    now.picture = old.picture;  // not measured yet: compared once it is
    std::string change = WholePictureChange(old, now);
    if (!change.empty()) {
        whole = change + "; the whole map is drawn again";
        return false;
    }
    return true;
}

// The checksums of the blocks of the range, shared out among the threads a column at a time.
void AreaUpdate::ChecksumBlocks(MapLoader& map) {
    // Each next++ hands a column to one thread only, and `now.blocks` already has its full size,
    // so the threads write to separate elements and need no lock.
    std::atomic<int> next{now.minBlockX};
    OnThreads(threads, [&]() {
        for (int bx = next++; bx <= now.maxBlockX; bx = next++) {
            for (int by = now.minBlockY; by <= now.maxBlockY; ++by) {
                now.At(bx, by).checksum = BlockChecksum(map, bx, by);
            }
        }
    });
    // Lets Plan skip this work when Measure gave up after the checksums were taken.
    checksummed = true;
}

// The extents and bounds of the blocks as the manifest has them, those of the blocks that
// changed and of the blocks west, north and north-west of them (whose drawing reads the
// altitudes of their first cells) measured anew.
void AreaUpdate::MeasureChanged(DrawContext& context) {
    std::vector<char> again(now.blocks.size(), 0);
    for (int bx = now.minBlockX; bx <= now.maxBlockX; ++bx) {
        for (int by = now.minBlockY; by <= now.maxBlockY; ++by) {
            // The old measure is the starting point for every block. Both manifests are asked for
            // the same coordinates, so they must cover the same range.
            SetExtent(now.At(bx, by), ExtentOf(old.At(bx, by)), BoundsOf(old.At(bx, by)));
            if (SameBlock(old.At(bx, by), now.At(bx, by))) {
                continue;
            }
            // The two bits of n choose the neighbour: for block (5, 7), n from 0 to 3 gives (5,
            // 7), (4, 7), (5, 6) and (4, 6). Neighbours before the start of the range are left
            // out.
            for (int n = 0; n < 4; ++n) {
                int x = bx - (n & 1), y = by - (n >> 1);
                if (x >= now.minBlockX && y >= now.minBlockY) {
                    again[now.Index(x, y)] = 1;
                }
            }
        }
    }
    context.Store()->RowBoundary(0);
    for (int bx = now.minBlockX; bx <= now.maxBlockX; ++bx) {
        for (int by = now.minBlockY; by <= now.maxBlockY; ++by) {
            // A block that ValidBlock refuses is not generated and keeps the measure copied from
            // the old manifest.
            if (!again[now.Index(bx, by)] || !cMapbuffer::ValidBlock(bx, by)) {
                continue;
            }
            cMapblock block;
            block.Generate(bx, by, &context.images, context.blocks.GetLandTextures());
            const SDL_Rect& b = block.GetBoundsRect();
            SetExtent(now.At(bx, by), block.GetDrawExtent(), {b.x, b.y, b.w, b.h});
        }
    }
    context.Store()->RowBoundary(0, true);
}

// On false the renderer has to measure the whole area itself before Plan is called, which then
// takes the extents from it.
bool AreaUpdate::Measure(Renderer& renderer, MapLoader& map, DrawContext& context) {
    if (!ReadOld()) {
        return false;
    }
    ChecksumBlocks(map);
    MeasureChanged(context);
    std::vector<WideRect> reaches, bounds;
    reaches.reserve(now.blocks.size());
    bounds.reserve(now.blocks.size());
    // Both lists follow the order of `now.blocks`, with one entry for each block, changed or not.
    for (const MapManifest::Block& b : now.blocks) {
        reaches.push_back(ExtentOf(b));
        bounds.push_back(BoundsOf(b));
    }
    renderer.SetStreaming(true);
    if (!renderer.UseMeasured(std::move(reaches), std::move(bounds), false)) {
        return false;
    }
    MapManifest::Picture picture = {nConfig::width, nConfig::height, renderer.offsetX,
                                    renderer.offsetY};
    // Tiles are cut from the picture at fixed places, so another size or offset would shift the
    // content of tiles whose blocks did not change.
    if (!(picture == old.picture)) {
        whole = "the picture's size or placement changed; the whole map is drawn again";
        return false;
    }
    now.picture = picture;
    // Set only here, after every check has passed: it tells Plan that `now` is complete and that
    // single tiles may be drawn.
    measured = true;
    if (!quiet) {
        printf("Bitmap Size: %i %i\n", picture.width, picture.height);
    }
    return true;
}

// Compares the text this run would write with the one in the folder. Without markers the new text
// is empty, and a missing markers.json reads as empty as well, so a map that had no markers and
// still has none counts as unmoved.
bool AreaUpdate::MarkersMoved(const MapDescription& map) const {
    std::string json;
    if (map.markers) {
        PassGeometry g = ComputeGeometry(map.fullWidth, map.fullHeight, detail);
        json = MarkersJson(*map.markers, DeepestZoom(g.width, g.height));
    }
    std::ifstream in(output + "/markers.json", std::ios::binary);
    std::string there((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return there != json;
}

// Leaves the plan's kind and tile list at their defaults. `now` must have its checksums and
// extents by then, as it becomes the manifest of the map about to be drawn.
UpdatePlan AreaUpdate::Whole() const {
    UpdatePlan plan;
    plan.line = "Update: " + whole;
    plan.manifest = EncodeManifest(now);
    return plan;
}

UpdatePlan AreaUpdate::Plan(const Renderer& renderer, MapLoader& loader,
                            const MapDescription& map) {
    if (measured && MarkersMoved(map)) {
        // Clearing the flag sends this case through the branch below, together with those in which
        // Measure failed.
        measured = false;
        whole = "the markers' places changed; the whole map is drawn again";
    }
    if (!measured) {
        // The renderer measured the whole area: the manifest takes its measure.
        if (!checksummed) {
            ChecksumBlocks(loader);
        }
        now.picture = {map.fullWidth, map.fullHeight, renderer.offsetX, renderer.offsetY};
        for (int bx = now.minBlockX; bx <= now.maxBlockX; ++bx) {
            for (int by = now.minBlockY; by <= now.maxBlockY; ++by) {
                SetExtent(now.At(bx, by), renderer.MeasuredReach(bx, by),
                          renderer.MeasuredBounds(bx, by));
            }
        }
        // Still empty when UseMeasured refused the measures, as Measure returns then without
        // giving a reason.
        if (whole.empty()) {
            whole = "the whole map is drawn again";
        }
        return Whole();
    }
    UpdatePlan plan;
    PassGeometry g = ComputeGeometry(now.picture.width, now.picture.height, detail);
    // The tile counts are rounded up, so a last column or row that is only partly filled counts:
    // with tiles of 256 pixels, a width of 1000 makes 4 columns.
    plan.tiles =
        ChangedTiles(old, now, detail, CeilDiv(g.width, TILE_SIZE), CeilDiv(g.height, TILE_SIZE));
    plan.manifest = EncodeManifest(now);
    if (plan.tiles.empty()) {
        // The manifest can differ even when no tile has to be drawn. It is cleared only when its
        // bytes equal the old one's, and an empty one means there is nothing to write.
        if (plan.manifest == EncodeManifest(old)) {
            plan.manifest.clear();  // as it is
        }
        plan.kind = UpdatePlan::Kind::Nothing;
        plan.line = "Update: nothing changed in " + shown + "; nothing is drawn";
        return plan;
    }
    plan.kind = UpdatePlan::Kind::Tiles;
    plan.line =
        "Update: " + std::to_string(plan.tiles.size()) + " tiles of " + shown + " are drawn again";
    return plan;
}

// Removes temporary files left in the map's folder and columns without tiles, and returns how many
// files and folders went. What cannot be removed is skipped without an error.
int TidyMapFolder(const std::string& folder) {
    std::vector<fs::path> leftovers, columns;  // found first: the folders change as they go
    std::error_code ec;
    const fs::path tiles = fs::path(folder) / "tiles";
    // Depth 0 is a zoom folder, 1 a column and 2 a tile file. An error, such as a missing tiles
    // folder, ends the walk, and what was found until then is still tidied.
    for (auto it = fs::recursive_directory_iterator(tiles, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool temporary =
            name.size() > 5 && name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0;
        if (it.depth() == 2 && temporary && !it->is_directory()) {
            leftovers.push_back(it->path());
        } else if (it.depth() == 1 && it->is_directory()) {
            columns.push_back(it->path());
        }
    }
    // The manifest's temporary files (".varnel-manifest.XXXXXX").
    const std::string manifestTemporary = std::string(".") + kManifestName + ".";
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // Exactly six characters must follow the prefix, so the manifest itself and files with
        // similar names are left alone.
        if (name.size() == manifestTemporary.size() + 6 &&
            name.compare(0, manifestTemporary.size(), manifestTemporary) == 0) {
            leftovers.push_back(entry.path());
        }
    }
    int removed = 0;
    // The files go before the columns, so a column that held nothing but leftovers is empty when
    // its turn comes.
    for (const fs::path& path : leftovers) {
        std::error_code gone;
        removed += fs::remove(path, gone) ? 1 : 0;
    }
    for (const fs::path& column : columns) {
        std::error_code gone;
        if (fs::is_empty(column, gone) && !gone) {
            removed += fs::remove(column, gone) ? 1 : 0;
        }
    }
    return removed;
}

namespace {

// The manifest written before any tile is: `now`, with every block that differs from `old`
// marked pending (checksum 0, which no block's checksum is taken to be) and given the box
// both its drawings reach, so that the next update draws its tiles again whatever the
// files hold then.
std::string PendingManifest(const MapManifest& old, MapManifest pending) {
    // `pending` is a copy, so the caller's `now` keeps its checksums. The blocks are paired by
    // position, which needs the same range in both manifests.
    for (size_t k = 0; k < pending.blocks.size(); ++k) {
        MapManifest::Block& b = pending.blocks[k];
        const MapManifest::Block& o = old.blocks[k];
        // The extent is compared as well as the checksum, since a block can reach elsewhere
        // because a neighbour's altitudes changed while its own data did not.
        if (o.checksum == b.checksum && o.x == b.x && o.y == b.y && o.w == b.w && o.h == b.h) {
            continue;
        }
        BoxUnion both;
        for (const MapManifest::Block* e : {&o, static_cast<const MapManifest::Block*>(&b)}) {
            // Empty boxes are left out, as their position would stretch the union for nothing.
            // Boxes at x 0 and x 50, each 100 wide, give one at x 0 that is 150 wide.
            if (e->w > 0 && e->h > 0) {
                both.Add(e->x, e->y, e->w, e->h);
            }
        }
        SetExtent(b, both.Wide(), BoundsOf(b));
        b.checksum = 0;
    }
    return EncodeManifest(pending);
}

}  // namespace

// Needs a plan that lists tiles, made by Plan on this same object, since it uses `old` and `now`
// again. Each step builds on the one before, and the first failure ends the run with the pending
// manifest still in the folder.
bool AreaUpdate::DrawTiles(const UpdatePlan& plan, const MapDescription& map,
                           const DrawRows& draw) {
    auto failed = [this](const char* what, int error) {
        std::string message = std::string(what) + " " + shown;
        VLOG_REASON(message.c_str(), LEVEL_ERROR, error);
        return false;
    };
    TidyMapFolder(output);
    // Written before the first tile changes: if the run stops later, the folder's manifest already
    // marks the changed blocks, and the next update takes them up again.
    if (!WriteManifestBytes(output, PendingManifest(old, now))) {
        return failed("Unable to write the manifest of", errno);
    }
    const PassGeometry g = ComputeGeometry(map.fullWidth, map.fullHeight, detail);
    MapPart part;
    part.folder = output;
    part.bands.assign(static_cast<size_t>(CeilDiv(g.height, TILE_SIZE)), 0);
    std::vector<std::pair<int, int>> changed;
    // Passes are chosen by rows of tiles, so tiles (3, 5) and (9, 5) set the same band 5, while
    // `changed` keeps both for the zooms above.
    for (const TileIndex& tile : plan.tiles) {
        part.bands[static_cast<size_t>(tile.y)] = 1;
        changed.emplace_back(tile.x, tile.y);
    }
    WebMapSink sink(output + "/", map, part, g);
    if (!sink.Begin(g.width, g.height)) {
        return false;
    }
    // The sink's own error number is used for failed writes, as errno may have changed since.
    switch (draw(g, sink, PassRowsOf(part, g))) {
        case PassesResult::Written:
            break;
        case PassesResult::NoMemory:
            return failed("Not enough memory to draw the tiles of", 0);
        case PassesResult::WriteFailed:
            return failed("Unable to write the tiles of", sink.ErrorNumber());
        case PassesResult::Interrupted: {
            std::string message = "Interrupted by signal " +
                                  std::to_string(platform::StopSignal()) + "; every tile of " +
                                  shown + " is whole, and the next --update completes the map";
            VLOG(message.c_str(), LEVEL_ERROR);
            return false;
        }
    }
    if (!sink.Finish()) {
        return failed("Unable to write the tiles of", sink.ErrorNumber());
    }
    // Only after Finish are the deepest tiles all written, and the parents are built from those
    // files. Starting from the changed tiles limits the work to the tiles above them.
    TilePyramid pyramid(output, g.width, g.height, map.tiles);
    if (!pyramid.BuildParents(pyramid.Deepest(), changed)) {
        VLOG(pyramid.Problem().c_str(), LEVEL_ERROR);
        return false;
    }
    TidyMapFolder(output);  // the columns whose tiles all came out black
    // The record is read before it is written anew, so that the page keeps the name it had in this
    // map.
    const std::string page = MapRecord::Read(output).PageKept() ? kMapPageBesideName : kMapPageName;
    if (!WriteMapRecord(output, page)) {
        return failed("Unable to write the record of", errno);
    }
    // Last of all, the finished manifest replaces the pending one. Written any earlier, it would
    // vouch for tiles that a later failure left undone.
    if (!WriteManifestBytes(output, plan.manifest)) {
        return failed("Unable to write the manifest of", errno);
    }
    return true;
}
