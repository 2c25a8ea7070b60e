#include "batch/ClientInfo.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "base/Config.h"
#include "base/Geometry.h"
#include "batch/FacetPlan.h"
#include "legacy/Game.h"
#include "loaders/ArtLoader.h"
#include "loaders/MulIndex.h"
#include "loaders/TileDataLoader.h"
#include "loaders/UOMap.h"
#include "loaders/UopFile.h"
#include "output/BitmapOutput.h"
#include "output/FacetOutputs.h"
#include "output/Outputs.h"

namespace fs = std::filesystem;

namespace {

const char RADAR_COLOURS[] = "radarcol.mul";

// A file the program reads and what it holds.
struct ClientFile {
    std::string name;
    const char* holds;
};

std::string NameOf(const std::string& path) {
    return fs::path(path).filename().string();
}

// Every file a render of `files` reads, in the order the program loads them; a container
// read in place of a classic data file and its index stands in for both.
std::vector<ClientFile> ClientFiles(const ClientFileSet& files, const RunOptions& options) {
    std::vector<ClientFile> list;
    if (files.mapFromContainer) {
        list.push_back({NameOf(files.map.path), "land of the map"});
    } else {
        list.push_back({NameOf(files.map.classic), "land of the map"});
    }
    list.push_back({NameOf(files.statics), "statics"});
    list.push_back({NameOf(files.staticsIndex), "statics index"});
    list.push_back({"texmaps.mul", "ground textures"});
    list.push_back({"texidx.mul", "ground texture index"});
    if (files.artFromContainer) {
        list.push_back({NameOf(files.art.path), "land and static art"});
    } else {
        list.push_back({NameOf(files.art.classic), "land and static art"});
        list.push_back({NameOf(files.artIndex), "art index"});
    }
    const ClientFile middle[] = {{"anim.mul", "animations"},
                                 {"anim.idx", "animation index"},
                                 {"fonts.mul", "fonts"},
                                 {"hues.mul", "hues"},
                                 {"tiledata.mul", "tile data"}};
    list.insert(list.end(), std::begin(middle), std::end(middle));
    if (files.gumpsFromContainer) {
        list.push_back({NameOf(files.gumps.path), "gumps"});
    } else {
        list.push_back({NameOf(files.gumps.classic), "gumps"});
        list.push_back({NameOf(files.gumpIndex), "gump index"});
    }
    list.push_back({"skills.mul", "skills"});
    list.push_back({"skills.idx", "skill index"});
    if (options.style == RunOptions::Style::Radar) {
        list.push_back({RADAR_COLOURS, "radar colours"});
    }
    return list;
}

const uint64_t STATIC_RECORD_SIZE = 7;
// Land tile data: 512 groups of a 4-byte header and 32 entries of 26 bytes.
const uint32_t LAND_ENTRIES = 512 * 32;
const uint64_t LAND_GROUP_SIZE = 4 + 32 * 26;

class Report {
public:
    Report(FILE* stream, const std::string& folder, const RunOptions& runOptions)
        : Report(stream, folder, runOptions, runOptions.facet) {}
    Report(FILE* stream, const std::string& folder, const RunOptions& runOptions, int number)
        : out(stream),
          dir(Game::ClientFolder(folder)),
          facet(number),
          options(runOptions),
          files(Game::ChooseFiles(dir, facet)) {}

    // The file as the run finds it, whatever the case of its name.
    std::string Path(const std::string& name) const { return Game::ClientFile(dir, name); }

    // Size of a regular file; -1 when it is missing or not a file.
    int64_t Size(const std::string& name) const {
        std::error_code ec;
        fs::path p = Path(name);
        if (!fs::is_regular_file(p, ec)) {
            return -1;
        }
        uintmax_t size = fs::file_size(p, ec);
        return ec ? -1 : static_cast<int64_t>(size);
    }

    void Line(const std::string& text) { fprintf(out, "%s\n", text.c_str()); }
    void Problem(const std::string& why) { problems.push_back(why); }

    FILE* out;
    std::string dir;  // absolute, with its separator
    int facet;
    RunOptions options;
    ClientFileSet files;                // what a render would read
    std::vector<std::string> problems;  // why a render would not work
};

template <class N>
std::string Count(N n) {
    return std::to_string(n);
}

void ListFiles(Report& r) {
    r.Line("Files:");
    for (const ClientFile& f : ClientFiles(r.files, r.options)) {
        int64_t size = r.Size(f.name);
        std::string name = NameOf(r.Path(f.name));
        char line[200];
        if (size < 0) {
            snprintf(line, sizeof line, "  %-20s missing  %14s  %s", name.c_str(), "", f.holds);
        } else {
            snprintf(line, sizeof line, "  %-20s found    %14lld  %s", name.c_str(),
                     static_cast<long long>(size), f.holds);
        }
        r.Line(line);
    }
}

// The entries of an index file read whole; `trailing` gets the bytes after the last entry.
std::vector<MulIndexEntry> ReadIndex(const std::string& path, uint64_t& trailing) {
    MulFile file;
    std::vector<MulIndexEntry> entries;
    trailing = 0;
    if (!file.Open(path)) {
        return entries;
    }
    entries.resize(static_cast<size_t>(file.Size() / sizeof(MulIndexEntry)));
    trailing = file.Size() % sizeof(MulIndexEntry);
    file.ReadAt(0, entries.data(), entries.size() * sizeof(MulIndexEntry));
    return entries;
}

struct IndexCounts {
    uint64_t entries = 0;
    uint64_t present = 0;
    uint64_t damaged = 0;  // present, but not a record inside the data file
    uint64_t trailing = 0;
};

bool InsideData(const MulIndexEntry& e, int64_t dataSize) {
    return e.lookup >= 0 && e.length >= 0 &&
           static_cast<int64_t>(e.lookup) + static_cast<int64_t>(e.length) <= dataSize;
}

// Counts present and damaged entries of ids first..last (inclusive) of an index.
IndexCounts CountIndex(const std::vector<MulIndexEntry>& entries, int64_t dataSize, uint64_t first,
                       uint64_t last) {
    IndexCounts c;
    for (uint64_t id = first; id < entries.size() && id <= last; ++id) {
        ++c.entries;
        const MulIndexEntry& e = entries[id];
        if (IndexEntryPresent(e)) {
            ++c.present;
            c.damaged += InsideData(e, dataSize) ? 0 : 1;
        }
    }
    return c;
}

std::string Damage(const IndexCounts& c, const char* data) {
    std::string text;
    if (c.damaged > 0) {
        text += "; " + Count(c.damaged) + " damaged (outside " + data + ")";
    }
    if (c.trailing > 0) {
        text += "; " + Count(c.trailing) + " bytes after the last whole entry";
    }
    return text;
}

// The diff files found for the facet and the blocks they patch; nothing without any.
void ReportDiffs(Report& r, const UOMapLoader& loader) {
    const MapDiffPaths& p = r.files.diffs;
    std::string found;
    for (const std::string& path : {p.landList, p.land, p.staticsList, p.staticsIndex, p.statics}) {
        if (r.Size(NameOf(path)) >= 0) {
            found += (found.empty() ? "" : ", ") + NameOf(path);
        }
    }
    if (found.empty()) {
        return;
    }
    const MapDiffs* diffs = loader.Diffs();
    r.Line("Diff files: " + found +
           (diffs ? "; they patch " + Count(diffs->LandBlocks()) + " land blocks and " +
                        Count(diffs->StaticsBlocks()) + " statics blocks"
                  : std::string(" (ignored: DIFFS 0)")));
}

// The map files: geometry, blocks held, statics, read as a render would read them.
void ReportMap(Report& r) {
    const std::string map =
        NameOf(r.files.mapFromContainer ? r.files.map.path : r.files.map.classic);
    const std::string statics = NameOf(r.files.statics);
    const std::string staticsIndex = NameOf(r.files.staticsIndex);
    bool missing = false;
    for (const std::string& name : {map, statics, staticsIndex}) {
        if (r.Size(name) < 0) {
            r.Problem(r.Path(name) + " is missing");
            missing = true;
        }
    }
    if (missing) {
        r.Line("Map: not readable without " + map + ", " + statics + " and " + staticsIndex);
        return;
    }
    if (r.files.facet1FromFacet0) {
        r.Line("Facet 1 has no map1.mul: read from " + map + ", " + statics + " and " +
               staticsIndex + " with the facet-1 diff files over them");
    }
    std::unique_ptr<UOMapLoader> loader(Game::NewMapLoader(r.files, r.facet));
    if (!loader->GetMissingFile().empty()) {
        r.Problem(loader->GetMissingFile() + " cannot be opened");
        return;
    }
    uint64_t blocks = static_cast<uint64_t>(loader->GetWidth()) * loader->GetHeight();
    if (blocks == 0) {
        r.Problem(map + " holds no map of facet " + Count(r.facet));
        return;
    }
    uint64_t held = loader->GetHeldBlocks();
    std::string line = "Map: facet " + Count(r.facet) + ", " + Count(loader->GetWidth()) + " x " +
                       Count(loader->GetHeight()) + " blocks (" +
                       Count(loader->GetWidth() * BLOCK_CELLS) + " x " +
                       Count(loader->GetHeight() * BLOCK_CELLS) + " cells); " + map + " holds " +
                       Count(held) + " blocks";
    if (held < blocks) {
        line += " (cut short: the missing blocks read as flat tile 0)";
    }
    r.Line(line);

    int64_t staticsSize = r.Size(statics);
    uint64_t trailing = 0;
    std::vector<MulIndexEntry> index = ReadIndex(r.Path(staticsIndex), trailing);
    IndexCounts c = CountIndex(index, staticsSize, 0, blocks - 1);
    c.trailing = trailing;
    uint64_t count = 0;
    for (uint64_t b = 0; b < index.size() && b < blocks; ++b) {
        const MulIndexEntry& e = index[b];
        if (IndexEntryPresent(e) && InsideData(e, staticsSize)) {
            count += static_cast<uint64_t>(e.length) / STATIC_RECORD_SIZE;
        }
    }
    r.Line("Statics: " + staticsIndex + " has " + Count(index.size()) + " entries, " +
           Count(c.present) + " blocks with statics, " + Count(count) + " statics in " + statics +
           Damage(c, statics.c_str()));
    ReportDiffs(r, *loader);
}

void ReportTileData(Report& r) {
    int64_t size = r.Size("tiledata.mul");
    if (size < 0) {
        r.Line("Tile data: missing (statics are drawn without their heights and flags)");
        return;
    }
    if (uint64_t(size) >= kNewerTileDataSize) {
        // A file of this size holds every entry of the newer layout.
        r.Line(
            "Tile data: newer layout, land entries of 30 bytes and static entries of 41 bytes "
            "in groups of 32; " +
            Count(LAND_ENTRIES) + " land entries, " + Count(cTileDataLoader::kMaxNewerIndex + 1) +
            " static entries");
        return;
    }
    uint32_t land = 0;
    while (land < LAND_ENTRIES &&
           (land >> 5) * LAND_GROUP_SIZE + 4 + ((land & 31) + 1) * 26 <= uint64_t(size)) {
        ++land;
    }
    uint32_t statics = 0;
    while (statics <= cTileDataLoader::kMaxIndex &&
           cTileDataLoader::EntryOffset(statics) + sizeof(TileDataStaticEntry) <= uint64_t(size)) {
        ++statics;
    }
    r.Line(
        "Tile data: classic layout, land entries of 26 bytes and static entries of 37 bytes "
        "in groups of 32; " +
        Count(land) + " land entries, " + Count(statics) + " static entries");
}

// An index file read whole, with the size of its data file.
struct IndexedFile {
    std::vector<MulIndexEntry> index;
    int64_t dataSize = 0;
    uint64_t trailing = 0;  // bytes after the last whole entry
};

// False, with the report's line `missing`, when the index or its data file is missing.
bool LoadIndexed(Report& r, const char* indexName, const char* dataName, const char* missing,
                 IndexedFile& f) {
    f.dataSize = r.Size(dataName);
    if (r.Size(indexName) < 0 || f.dataSize < 0) {
        r.Line(missing);
        return false;
    }
    f.index = ReadIndex(r.Path(indexName), f.trailing);
    return true;
}

// What opening a container left out, as the end of its report line.
std::string LeftOut(const UopFile& container) {
    std::string text;
    if (container.DamagedEntries() > 0) {
        text += "; " + Count(container.DamagedEntries()) + " damaged (left out)";
    }
    if (container.UnreadEntries() > 0) {
        text +=
            "; " + Count(container.UnreadEntries()) + " compressed in a form not read (left out)";
    }
    if (!container.ChainDamage().empty()) {
        text += "; entry tables damaged (" + container.ChainDamage() +
                "), the tables from there on are not read";
    }
    return text;
}

// Art of a container: its entries under the names the art loader looks up, found from the
// entry tables alone (no entry is read or inflated).
void ReportContainerArt(Report& r) {
    const std::string name = NameOf(r.files.art.path);
    UopFile container;
    if (!container.Open(r.files.art.path)) {
        r.Line("Art: " + name +
               " is not a readable container (nothing but ground textures is drawn)");
        return;
    }
    uint64_t land = 0;
    uint64_t statics = 0;
    for (uint32_t id = 0; id < cArtLoader::kContainerIds; ++id) {
        if (container.Find(UopHash(cArtLoader::ContainerEntryName(id)))) {
            ++(id < static_cast<uint32_t>(FIRST_STATIC_ART) ? land : statics);
        }
    }
    r.Line("Art: " + name + " has " + Count(container.EntryCount()) + " entries: " + Count(land) +
           " land images, " + Count(statics) + " static images" + LeftOut(container));
}

void ReportArt(Report& r) {
    if (r.files.artFromContainer) {
        ReportContainerArt(r);
        return;
    }
    IndexedFile art;
    if (!LoadIndexed(r, "artidx.mul", "art.mul",
                     "Art: missing (nothing but ground textures is drawn)", art)) {
        return;
    }
    IndexCounts land = CountIndex(art.index, art.dataSize, 0, FIRST_STATIC_ART - 1);
    IndexCounts statics = CountIndex(art.index, art.dataSize, FIRST_STATIC_ART, UINT64_MAX);
    IndexCounts all;
    all.damaged = land.damaged + statics.damaged;
    all.trailing = art.trailing;
    r.Line("Art: artidx.mul has " + Count(art.index.size()) + " entries: " + Count(land.present) +
           " land images, " + Count(statics.present) + " static images" + Damage(all, "art.mul"));
}

void ReportTextures(Report& r) {
    IndexedFile textures;
    if (!LoadIndexed(r, "texidx.mul", "texmaps.mul",
                     "Textures: missing (land is drawn flat from its art)", textures)) {
        return;
    }
    IndexCounts c = CountIndex(textures.index, textures.dataSize, 0, UINT64_MAX);
    c.trailing = textures.trailing;
    r.Line("Textures: texidx.mul has " + Count(textures.index.size()) + " entries, " +
           Count(c.present) + " textures" + Damage(c, "texmaps.mul"));
}

// The full-detail image of the area: a radar map has one pixel per cell; the isometric
// picture's size is the flat area's, which the land's altitudes change by little.
// `overflow`: the picture is wider than an image can be.
PassGeometry ImageOf(const RunOptions& options, int detail, bool& overflow) {
    if (options.style == RunOptions::Style::Radar) {
        overflow = false;
        return ComputeGeometry(CellSpan(nConfig::minx, nConfig::maxx),
                               CellSpan(nConfig::miny, nConfig::maxy), detail);
    }
    int blocksWide = std::max(0, nConfig::maxblockx - nConfig::minblockx + 1);
    int blocksHigh = std::max(0, nConfig::maxblocky - nConfig::minblocky + 1);
    int64_t side = BLOCK_STEP * (int64_t(blocksWide) + blocksHigh);
    overflow = side > INT32_MAX;
    int clamped = static_cast<int>(std::min<int64_t>(side, INT32_MAX));
    return ComputeGeometry(clamped, clamped, detail);
}

// Why an image of `g` cannot be written as `kind`: a BMP file holds at most 4 GiB of
// pixels; a PNG image or a web map needs at least one pixel each way.
void CheckImageSize(Report& r, const PassGeometry& g, bool overflow, OutputKind kind) {
    std::string detail = " at DETAIL " + Count(g.detail);
    if (kind == OutputKind::Bmp && (overflow || !FitsBmp(g))) {
        r.Problem("the area is too large for a BMP file" + detail);
    } else if (kind != OutputKind::Bmp && (g.width <= 0 || g.height <= 0)) {
        r.Problem("the image of " + Count(g.width) + " x " + Count(g.height) + " pixels" + detail +
                  " is empty");
    }
}

// A folder the output's files are made in (beside the target, then renamed) must exist
// and be writable.
void CheckFolder(Report& r, const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        r.Problem("the output folder " + folder.string() + " does not exist");
    } else if (access(folder.c_str(), W_OK) != 0) {
        r.Problem("the output folder " + folder.string() + " is not writable");
    }
}

fs::path FolderOf(const fs::path& path) {
    return path.parent_path().empty() ? fs::path(".") : path.parent_path();
}

// A web map is made in a new folder beside its own, which then takes its place: the folder
// need not exist, its parent must be writable.
void CheckWebMapOutput(Report& r, const std::string& output) {
    std::string target = output;
    while (target.size() > 1 && target.back() == '/') {
        target.pop_back();
    }
    std::string base = fs::path(target).filename().string();
    std::error_code ec;
    if (base.empty() || base == "." || base == ".." || target == "/") {
        r.Problem("a web map needs a folder of its own, like map/");
    } else if (fs::exists(target, ec) && !fs::is_directory(target, ec)) {
        r.Problem("the output " + output + " exists and is not a folder");
    } else {
        CheckFolder(r, FolderOf(target));
    }
}

// An image file is written under a temporary name beside it, then renamed; a device or a
// pipe is written directly.
void CheckFileOutput(Report& r, const std::string& output) {
    std::error_code ec;
    fs::file_status status = fs::status(output, ec);
    if (fs::is_directory(status)) {
        r.Problem("the output " + output + " is a folder");
    } else if (fs::exists(status) && !fs::is_regular_file(status)) {
        if (access(output.c_str(), W_OK) != 0) {
            r.Problem("the output " + output + " is not writable");
        }
    } else {
        CheckFolder(r, FolderOf(output));
    }
}

// The area of the settings: whether its image can be made, as the run makes it for the
// style, DETAIL and kind of output.
void ReportImage(Report& r) {
    int detail = std::min(std::max(nConfig::detail, 0), 10);
    bool overflow = false;
    PassGeometry g = ImageOf(r.options, detail, overflow);
    bool radar = r.options.style == RunOptions::Style::Radar;
    r.Line("Area: cells " + Count(nConfig::minx) + ".." + Count(nConfig::maxx) + " x " +
           Count(nConfig::miny) + ".." + Count(nConfig::maxy) + ", blocks " +
           Count(nConfig::minblockx) + ".." + Count(nConfig::maxblockx) + " x " +
           Count(nConfig::minblocky) + ".." + Count(nConfig::maxblocky) + "; " +
           (radar ? "" : "about ") + Count(g.width) + " x " + Count(g.height) +
           " pixels at DETAIL " + Count(detail) +
           (radar ? " (a radar map: one pixel per cell)" : ""));
    std::string empty = nConfig::AreaProblem();
    if (!empty.empty()) {
        r.Problem("the area holds no cell: " + empty);
    } else {
        CheckImageSize(r, g, overflow, OutputKindOf(nConfig::output));
    }
}

// Whether the output `name` can be written.
void ReportOutput(Report& r, const std::string& name) {
    r.Line("Output: " + name);
    if (OutputKindOf(nConfig::output) == OutputKind::WebMap) {
        CheckWebMapOutput(r, name);
    } else {
        CheckFileOutput(r, name);
    }
}

// A radar map is drawn in the colours of radarcol.mul: without it there is none.
void ReportRadarColours(Report& r) {
    if (r.options.style == RunOptions::Style::Radar && r.Size(RADAR_COLOURS) < 0) {
        r.Problem(r.Path(RADAR_COLOURS) + " is missing: a radar map is drawn in its colours");
    }
}

// The client files and everything read once for every facet.
void ReportCommon(Report& r) {
    ReportTileData(r);
    ReportArt(r);
    ReportTextures(r);
    ReportRadarColours(r);
}

// The verdict: true when nothing stands in the way.
bool ReportVerdict(Report& r) {
    if (r.problems.empty()) {
        r.Line("Render: possible");
        return true;
    }
    for (const std::string& why : r.problems) {
        r.Line("Render: not possible: " + why);
    }
    return false;
}

// FACET all: the files of the first facet present and those every facet reads, then each
// facet, drawn whole into its own output, or skipped and why.
bool ReportAllFacets(Report& r) {
    r.Line(kAllFacetsLine);
    const OutputKind kind = OutputKindOf(nConfig::output);
    std::vector<FacetPlan> plans = PlanFacets(nConfig::mulpath, r.options);
    bool any = false;
    for (const FacetPlan& plan : plans) {
        if (!plan.present) {
            r.Line("Facet " + Count(plan.facet) + ": skipped: " + plan.skipped);
            continue;
        }
        Report facet(r.out, nConfig::mulpath, r.options, plan.facet);
        facet.files = plan.files;
        facet.Line("Facet " + Count(plan.facet) + ":");
        if (!any) {
            ListFiles(facet);
        }
        any = true;
        ReportMap(facet);
        SetWholeFacetArea(plan.blocks);
        ReportImage(facet);
        facet.Line("Output: " + FacetOutputName(kind, nConfig::output, plan.facet));
        for (const std::string& why : facet.problems) {
            r.Problem("facet " + Count(plan.facet) + ": " + why);
        }
    }
    if (!any) {
        r.Problem("no facet's map files are present");
    }
    ReportCommon(r);
    ReportOutput(r, nConfig::output);
    return ReportVerdict(r);
}

}  // namespace

bool ReportClientFolder(const std::string& settings, const RunOptions& options, FILE* out) {
    Report r(out, nConfig::mulpath, options);
    r.files.useDiffs = options.diffs;
    r.Line("Settings: " + settings);
    r.Line("Client folder: " + (nConfig::mulpath.empty() ? std::string(".") : nConfig::mulpath));
    if (options.allFacets) {
        return ReportAllFacets(r);
    }
    ListFiles(r);
    ReportMap(r);
    ReportCommon(r);
    ReportImage(r);
    ReportOutput(r, nConfig::output);
    return ReportVerdict(r);
}
