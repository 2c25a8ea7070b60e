/*
 * Turns an image that arrives row by row into a folder of 256-pixel tiles at several zooms, with
 * map.json, an optional markers.json and a viewer page. Begin sets up one Level per zoom, Rows
 * feeds the deepest, and AddRow passes each halved pair of rows to the next, so memory holds one
 * strip of tiles per zoom instead of the image. Finished strips go through FlushStrip to WriteTile
 * on several threads. A sink built with a MapPart writes only tiles, for its chosen bands, into an
 * existing folder.
 */
#include "output/WebMapSink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/Debug.h"
#include "output/BitmapOutput.h"
#include "output/MapTarget.h"
#include "output/OutputFile.h"
#include "output/Parallel.h"
#include "output/PngSink.h"
#include "output/Viewer.h"

namespace {

const int TILE = 256;

void LogError(const std::string& message) {
    VLOG(message.c_str(), LEVEL_ERROR);
}

// Comparing the buffer with itself one byte on shows that each byte equals its neighbour, so a
// zero first byte makes the whole range zero. Testing n == 0 first avoids reading p[0] and
// wrapping n - 1.
bool AllZero(const uint8_t* p, size_t n) {
    return n == 0 || (p[0] == 0 && memcmp(p, p + 1, n - 1) == 0);
}

}  // namespace

WebMapSink::WebMapSink(const std::string& name, const MapDescription& description)
    : ImageSink(name), folder(name), map(description) {
    threads = EncodingThreads();
    for (int t = 0; t < threads; ++t) {
        encoders.emplace_back(map.tiles);
    }
}

WebMapSink::WebMapSink(const std::string& name, const MapDescription& description,
                       const MapPart& chosen, const PassGeometry& g)
    : WebMapSink(name, description) {
    partial = true;
    part = chosen;
    for (int i : PassRowsOf(part, g).Of(g)) {
        const int first = i * g.step, end = first + PassHeight(g, i);
        if (end <= first) {
            continue;
        }
        // Touching pass rows merge into one half-open span: with a step of 512, full-height pass
        // rows 0, 1 and 3 give [0, 1024) and [1536, 2048).
        if (!spans.empty() && spans.back().second == first) {
            spans.back().second = end;
        } else {
            spans.emplace_back(first, end);
        }
    }
    nextRow = spans.empty() ? 0 : spans.front().first;
}

WebMapSink::~WebMapSink() {
    Abort();
}

bool WebMapSink::BeginPart() {
    struct stat info;
    if (stat(part.folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        LogFileError("Unable to write into the folder", part.folder, errno ? errno : ENOTDIR);
        return false;
    }
    work = part.folder;
    return true;
}

bool WebMapSink::Begin(int width, int height) {
    if (!PngSizeUsable(width, height, path) || !(partial ? BeginPart() : folder.Begin())) {
        return false;
    }
    work = partial ? part.folder : folder.Work();
    if (mkdir((work + "/tiles").c_str(), 0777) != 0 && !(partial && errno == EEXIST)) {
        LogFileError("Unable to create the output folder", path, errno);
        return false;
    }
    imageWidth = width;
    imageHeight = height;
    try {
        return MakeLevels(width, height);
    } catch (const std::bad_alloc&) {
        LogError("Out of Memory for the rows of the web map's zooms");
        return false;
    }
}

bool WebMapSink::MakeLevels(int width, int height) {
    levels.clear();
    const int deepest = DeepestZoom(width, height);
    // A part stops part.zooms above the deepest: deepest 7 and zooms 3 give zooms 7, 6, 5 and 4.
    // AddRow and PartRow count on levels[k] being zoom deepest - k.
    const int top = partial ? std::max(0, deepest - part.zooms) : 0;
    for (int zoom = deepest; zoom >= top; --zoom) {
        Level level;
        level.zoom = zoom;
        level.width = width;
        level.height = height;
        level.tilesWide = (width + TILE - 1) / TILE;
        // Whole tiles wide: a width of 600 gives 3 tiles, 768 pixels a row. The strip starts at
        // zero and FlushStrip zeroes it again, so pixels past the image's edge and black rows need
        // no writing.
        level.strip.assign(static_cast<size_t>(TILE) * level.tilesWide * TILE * 3, 0);
        level.halved.assign(3 * static_cast<size_t>(width / 2), 0);
        level.columnMade.assign(static_cast<size_t>(level.tilesWide), 0);
        levels.push_back(std::move(level));
        if (mkdir((work + "/tiles/" + std::to_string(zoom)).c_str(), 0777) != 0 &&
            !(partial && errno == EEXIST)) {
            LogFileError("Unable to create the output folder", path, errno);
            return false;
        }
        width /= 2;
        height /= 2;
    }
    return true;
}

bool WebMapSink::Rows(const uint8_t* rgb, size_t pitch, int count, bool black) {
    for (int r = 0; r < count; ++r) {
        const uint8_t* row = rgb + static_cast<size_t>(r) * pitch;
        if (!(partial ? PartRow(row, black) : AddRow(0, row, black))) {
            return false;
        }
    }
    return true;
}

// A row of a part: kept when it lies in one of the part's bands. Each band starts every
// zoom's rows afresh at its own place.
bool WebMapSink::PartRow(const uint8_t* rgb, bool black) {
    if (span >= spans.size()) {
        return Failed(EINVAL);  // more rows than the part's pass rows hold
    }
    const int y = nextRow++;
    // With spans [0, 1024) and [1536, 2048), row 1023 is followed by row 1536. After the last
    // span, `span` equals spans.size(), which Finish takes as complete.
    if (nextRow == spans[span].second && ++span < spans.size()) {
        nextRow = spans[span].first;
    }
    // A pass row can reach into bands the part does not have; their rows are counted but dropped.
    if (!part.Has(y / part.BandRows())) {
        return true;
    }
    if (y % part.BandRows() == 0) {
        // Image row y is row y >> k of levels[k], so a band starting at 2048 sets the counters to
        // 2048, 1024, 512 and so on. Without this they would stand where the last kept band ended.
        for (size_t k = 0; k < levels.size(); ++k) {
            levels[k].rows = y >> k;
        }
    }
    return AddRow(0, rgb, black);
}

// Row by row: each pair of rows of a zoom makes one row of the zoom above, with the same
// halving as DETAIL's reduction, so zoom (deepest - k) is the image at DETAIL + k.
bool WebMapSink::AddRow(size_t k, const uint8_t* rgb, bool black) {
    Level& level = levels[k];
    if (level.rows >= level.height) {
        return true;
    }
    int y = level.rows++;
    size_t pitch = static_cast<size_t>(level.tilesWide) * TILE * 3;
    uint8_t* row = level.strip.data() + static_cast<size_t>(y % TILE) * pitch;
    if (!black) {
        memcpy(row, rgb, 3 * static_cast<size_t>(level.width));
    }
    if (y % 2 == 1 && k + 1 < levels.size()) {
        // Still in the strip: TILE is even, so an odd row is never the first of a strip.
        const uint8_t* above = row - pitch;
        bool blackPair = black && AllZero(above, 3 * static_cast<size_t>(level.width));
        // For a black pair `halved` keeps old bytes, which the next zoom does not read because it
        // gets the black flag.
        if (!blackPair) {
            HalveRow(above, row, level.width / 2, level.halved.data());
        }
        if (!AddRow(k + 1, level.halved.data(), blackPair)) {
            return false;
        }
    }
    // At a height of 600 the strip goes out after rows 255, 511 and 599. This must follow the
    // halving, because FlushStrip zeroes the rows that HalveRow reads.
    return (y % TILE != TILE - 1 && y != level.height - 1) || FlushStrip(level);
}

bool WebMapSink::FlushStrip(Level& level) {
    // `rows` already counts the row just added: at 600, 599 / 256 gives tile row 2, and 599 % 256
    // + 1 gives 88 used rows.
    int ty = (level.rows - 1) / TILE;
    int used = (level.rows - 1) % TILE + 1;
    size_t pitch = static_cast<size_t>(level.tilesWide) * TILE * 3;
    // A part goes through its black tiles too: files of their names are removed.
    if (!partial && AllZero(level.strip.data(), pitch * static_cast<size_t>(used))) {
        return true;
    }
    // The tiles of the row are shared out among the threads, every threads-th each.
    std::vector<char> written(static_cast<size_t>(threads), 1);
    // Each worker has its own encoder and its own tile columns, and stops at its first failed
    // tile. `written` holds chars because vector<bool> packs flags into shared bytes, which
    // threads must not write at the same time.
    auto write = [&](int first) {
        for (int tx = first; tx < level.tilesWide && written[static_cast<size_t>(first)];
             tx += threads) {
            written[static_cast<size_t>(first)] =
                WriteTile(level, tx, ty, encoders[static_cast<size_t>(first)]);
        }
    };
    RunInParallel(threads, write);
    // Rows past `used` are still zero, so this leaves the whole strip black for the next tile row.
    memset(level.strip.data(), 0, pitch * static_cast<size_t>(used));
    return std::all_of(written.begin(), written.end(), [](char ok) { return ok != 0; });
}

// A tile's rows lie a full strip pitch apart. In a whole map a black tile gets no file, so true
// means that nothing failed, not that a file exists.
bool WebMapSink::WriteTile(Level& level, int tx, int ty, TileEncoder& encoder) {
    size_t pitch = static_cast<size_t>(level.tilesWide) * TILE * 3;
    const uint8_t* tile = level.strip.data() + static_cast<size_t>(tx) * TILE * 3;
    if (partial) {
        return PlaceTileFile(TileFileName(work, level.zoom, tx, ty, map.tiles), tile, pitch,
                             encoder) ||
               Failed();
    }
    bool black = true;
    for (int r = 0; r < TILE && black; ++r) {
        black = AllZero(tile + static_cast<size_t>(r) * pitch, TILE * 3);
    }
    if (black) {
        return true;
    }
    std::string column = work + "/tiles/" + std::to_string(level.zoom) + "/" + std::to_string(tx);
    // A column's folder is made for its first tile that is not black, then remembered, since a
    // second mkdir would fail with EEXIST.
    if (!level.columnMade[static_cast<size_t>(tx)]) {
        if (mkdir(column.c_str(), 0777) != 0) {
            return Failed();
        }
        level.columnMade[static_cast<size_t>(tx)] = 1;
    }
    std::string file = column + "/" + std::to_string(ty) + map.tiles.Extension();
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        return Failed();
    }
    bool encoded = encoder.Write(fd, tile, pitch, TILE, TILE) || Failed();
    // close is tested first so that the descriptor is released even when encoding failed.
    return (close(fd) == 0 || Failed()) && encoded;
}

// Called from within folder.Finish, while `work` still names the folder being filled.
bool WebMapSink::WriteViewer(const std::string& pageName) {
    std::string json = MapJson(map, imageWidth, imageHeight);
    std::string markers =
        map.markers ? MarkersJson(*map.markers, DeepestZoom(imageWidth, imageHeight)) : "";
    std::string page = ViewerPage(json, markers);
    if ((!markers.empty() &&
         !WriteWholeFile(work + "/markers.json", markers.data(), markers.size())) ||
        !WriteWholeFile(work + "/map.json", json.data(), json.size()) ||
        !WriteWholeFile(work + "/" + pageName, page.data(), page.size()) ||
        !WriteViewerAssets(work)) {
        return false;
    }
    return true;
}

bool WebMapSink::Finish() {
    if (partial) {
        // Complete once Begin has set `work` and the rows have used up the spans; a part without
        // spans needs no rows.
        const bool complete = !work.empty() && span >= spans.size();
        work.clear();
        return complete;
    }
    if (work.empty() || levels.empty() || levels.front().rows != imageHeight) {
        return false;
    }
    if (!folder.Finish([this](const std::string& page) { return WriteViewer(page); })) {
        return Failed();
    }
    // Cleared only after WriteViewer has built its paths from it; a second Finish then returns
    // false.
    work.clear();
    return true;
}

bool WebMapSink::Abort() {
    work.clear();
    return folder.Abort();
}

// Marks each pass row that overlaps a band of the part. With bands of 1024 rows and pass rows of
// 700, pass row 1 covers rows 700 to 1399 and is taken if the part has band 0 or band 1.
PassRowSelection PassRowsOf(const MapPart& part, const PassGeometry& g) {
    PassRowSelection selection;
    selection.rows.assign(static_cast<size_t>(std::max(g.passRowCount, 0)), 0);
    const int bandRows = part.BandRows();
    for (int i = 0; i < g.passRowCount; ++i) {
        const int first = i * g.step, end = first + PassHeight(g, i);
        for (int band = first / bandRows; band * bandRows < end; ++band) {
            selection.rows[static_cast<size_t>(i)] |= part.Has(band) ? 1 : 0;
        }
    }
    return selection;
}

std::string MapJson(const MapDescription& map, int width, int height) {
    auto pair = [](const char* a, int64_t x, const char* b, int64_t y) {
        return std::string("{\"") + a + "\": " + std::to_string(x) + ", \"" + b +
               "\": " + std::to_string(y) + "}";
    };
    auto range = [&pair](int64_t minX, int64_t minY, int64_t maxX, int64_t maxY) {
        return "{\"min\": " + pair("x", minX, "y", minY) +
               ", \"max\": " + pair("x", maxX, "y", maxY) + "}";
    };
    const bool radar = map.projection == MapDescription::Projection::Radar;
    int deepest = DeepestZoom(width, height);
    std::string json = "{\n";
    json += std::string("  ") + kMapMark + ",\n";
    json += "  \"format\": 1,\n";
    json += std::string("  \"projection\": \"") + (radar ? "radar" : "isometric") + "\",\n";
    json += "  \"image\": " + pair("width", width, "height", height) + ",\n";
    json += "  \"fullDetail\": " + pair("width", map.fullWidth, "height", map.fullHeight) + ",\n";
    json += "  \"detail\": " + std::to_string(map.detail) + ",\n";
    json += "  \"facet\": " + std::to_string(map.facet) + ",\n";
    json += "  \"blocks\": " + range(map.minBlockX, map.minBlockY, map.maxBlockX, map.maxBlockY) +
            ",\n";
    if (radar) {
        // The cells of the full-detail image, one per pixel.
        json += "  \"cells\": " +
                range(map.firstCellX, map.firstCellY, map.firstCellX + map.fullWidth - 1,
                      map.firstCellY + map.fullHeight - 1) +
                ",\n";
        json += "  \"firstCell\": " + pair("x", map.firstCellX, "y", map.firstCellY) + ",\n";
        json += "  \"cellsPerPixel\": " + std::to_string(1 << map.detail) + ",\n";
    } else {
        // A block is 8 cells wide and the maximum is inclusive: blocks 2 to 3 give cells 16 to 31.
        json += "  \"cells\": " +
                range(8ll * map.minBlockX, 8ll * map.minBlockY, 8ll * map.maxBlockX + 7,
                      8ll * map.maxBlockY + 7) +
                ",\n";
        json += "  \"origin\": " + pair("x", map.originX, "y", map.originY) + ",\n";
        json += "  \"cellStep\": 22,\n";
    }
    json += "  \"tileSize\": 256,\n";
    // `view` lies two above the deepest tiled zoom: deepest 5 gives max 5 and view 7.
    json += "  \"zoom\": {\"min\": 0, \"max\": " + std::to_string(deepest) +
            ", \"view\": " + std::to_string(deepest + 2) + "},\n";
    if (map.tiles.kind == TileFormat::Kind::Webp) {
        // PNG maps say nothing more than the pattern, as before WebP tiles were written.
        json += "  \"tileFormat\": \"webp\",\n";
        json += "  \"tileQuality\": " + std::to_string(map.tiles.quality) + ",\n";
    }
    // The last key, so it has no trailing comma; new keys belong above it. The z/x/y order matches
    // the zoom, column and row in WriteTile's paths.
    json += std::string("  \"tiles\": \"tiles/{z}/{x}/{y}") + map.tiles.Extension() + "\"\n";
    json += "}\n";
    return json;
}
