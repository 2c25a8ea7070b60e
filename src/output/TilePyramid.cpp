/*
 * Builds the shallower zooms of a tiled map by halving four tiles into one, again and again, and
 * reads and writes the tile files on the way. BuildAbove and BuildParents set sourceZoom, describe
 * in a Source where finished tiles come from, and call the recursive Build, which fetches
 * children, halves them, crops the result and writes it. BuildAbove covers whole zooms on several
 * threads; BuildParents climbs one zoom at a time over changed tiles. Pixels just built pass
 * upward in memory, so the coding loss of a tile written in the same call does not reach its
 * parent. The first failure is kept under a mutex.
 */
#include "output/TilePyramid.h"

#include <fcntl.h>
#include <spng.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webp/decode.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "output/BitmapOutput.h"
#include "output/OutputFile.h"
#include "output/Parallel.h"

namespace {

// A row is 3 x 256 = 768 bytes and a tile 768 x 256 = 196608, with no padding between rows.
const size_t TILE_PITCH = 3 * TILE_SIZE;
const size_t TILE_BYTES = TILE_PITCH * TILE_SIZE;
// A tile file larger than this is not one of ours: a 256 x 256 tile in any of our formats
// takes a few hundred kilobytes at most.
const off_t MAX_TILE_FILE = 16 << 20;

// With the first byte zero, comparing the range with itself shifted by one shows that each byte
// equals the one before it, so all are zero. The test of n == 0 also keeps n - 1 from wrapping.
bool AllZero(const uint8_t* p, size_t n) {
    return n == 0 || (p[0] == 0 && memcmp(p, p + 1, n - 1) == 0);
}

// Goes row by row because pitch may be larger than a tile row; bytes between the rows are not
// looked at.
bool TileBlack(const uint8_t* rgb, size_t pitch) {
    for (int r = 0; r < TILE_SIZE; ++r) {
        if (!AllZero(rgb + static_cast<size_t>(r) * pitch, TILE_PITCH)) {
            return false;
        }
    }
    return true;
}

// The whole file; false when it cannot be read or is too large to be a tile.
bool ReadSmallFile(int fd, std::vector<uint8_t>& bytes, std::string& problem) {
    struct stat info;
    if (fstat(fd, &info) != 0) {
        problem = strerror(errno);
        return false;
    }
    if (info.st_size > MAX_TILE_FILE) {
        problem = "it is too large to be a tile";
        return false;
    }
    // The size is taken once: bytes added to the file later are not read, and a file cut short
    // meanwhile ends in a read of 0 and fails. An empty file passes here with no bytes and is left
    // to the decoder.
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            problem = n < 0 ? strerror(errno) : "it ended early";
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Once a call fails, error stays set and the later calls are skipped, so the message tells of the
// first failure. The caller must have sized pixels to TILE_BYTES.
bool DecodePng(const std::vector<uint8_t>& bytes, TilePixels& pixels, std::string& problem) {
    spng_ctx* ctx = spng_ctx_new(0);
    if (!ctx) {
        problem = "no memory to decode it";
        return false;
    }
    spng_ihdr header = {};
    size_t size = 0;
    int error = spng_set_image_limits(ctx, TILE_SIZE, TILE_SIZE);
    error = error ? error
                  : spng_set_chunk_limits(ctx, static_cast<size_t>(MAX_TILE_FILE),
                                          static_cast<size_t>(MAX_TILE_FILE));
    error = error ? error : spng_set_png_buffer(ctx, bytes.data(), bytes.size());
    error = error ? error : spng_get_ihdr(ctx, &header);
    // The limits set above refuse larger images only; a smaller one is caught here, before
    // anything is decoded into the full-size buffer.
    if (!error && (header.width != TILE_SIZE || header.height != TILE_SIZE)) {
        problem = "it is not a 256 x 256 image";
        spng_ctx_free(ctx);
        return false;
    }
    error = error ? error : spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size);
    if (!error && size != TILE_BYTES) {
        error = SPNG_EINTERNAL;
    }
    error = error ? error : spng_decode_image(ctx, pixels.data(), size, SPNG_FMT_RGB8, 0);
    spng_ctx_free(ctx);
    if (error) {
        problem = std::string("it is not a readable PNG image (") + spng_strerror(error) + ")";
    }
    return error == 0;
}

// The header is read first so that a picture of another size gets a message of its own. The
// decoder writes into pixels with a stride of 768 bytes, so the buffer must be sized beforehand.
bool DecodeWebp(const std::vector<uint8_t>& bytes, TilePixels& pixels, std::string& problem) {
    int width = 0, height = 0;
    if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height)) {
        problem = "it is not a readable WebP image";
        return false;
    }
    if (width != TILE_SIZE || height != TILE_SIZE) {
        problem = "it is not a 256 x 256 image";
        return false;
    }
    if (!WebPDecodeRGBInto(bytes.data(), bytes.size(), pixels.data(), pixels.size(),
                           static_cast<int>(TILE_PITCH))) {
        problem = "it is not a readable WebP image";
        return false;
    }
    return true;
}

// Makes `folder` when it is not there; true when it is there now.
bool MakeFolder(const std::string& folder) {
    // mkdir makes one level only, so the parent must be there. Accepting EEXIST lets several
    // threads ask for the same folder at once.
    return mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST;
}

bool RemoveFile(const std::string& file) {
    return unlink(file.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

// A 1000 x 600 image goes to 500 x 300 and then 250 x 150, which fits one tile, so its deepest
// zoom is 2. Halves round down: a width of 513 becomes 256 and needs one step.
int DeepestZoom(int width, int height) {
    int zoom = 0;
    while (width > TILE_SIZE || height > TILE_SIZE) {
        width /= 2;
        height /= 2;
        ++zoom;
    }
    return zoom;
}

std::string TileFileName(const std::string& folder, int zoom, int x, int y,
                         const TileFormat& format) {
    return folder + "/tiles/" + std::to_string(zoom) + "/" + std::to_string(x) + "/" +
           std::to_string(y) + format.Extension();
}

// The name depends on the file alone, so two writers of the same tile at the same time would share
// one temporary file.
std::string TileTemporaryName(const std::string& file) {
    std::string folder, base;
    SplitPath(file, &folder, &base);
    return folder + "/." + base + ".tmp";
}

bool ReadTileFile(const std::string& file, const TileFormat& format, TilePixels& pixels,
                  std::string& problem) {
    // Black from the start, so the return for a missing file already hands over a whole tile.
    pixels.assign(TILE_BYTES, 0);
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return true;  // a black tile is not written
        }
        problem = strerror(errno);
        return false;
    }
    std::vector<uint8_t> bytes;
    bool read = ReadSmallFile(fd, bytes, problem);
    close(fd);
    if (!read) {
        return false;
    }
    bool decoded = format.kind == TileFormat::Kind::Webp ? DecodeWebp(bytes, pixels, problem)
                                                         : DecodePng(bytes, pixels, problem);
    if (!decoded) {
        // A decoder may have filled part of the tile before it failed.
        std::fill(pixels.begin(), pixels.end(), 0);
    }
    return decoded;
}

bool PlaceTileFile(const std::string& file, const uint8_t* rgb, size_t pitch,
                   TileEncoder& encoder) {
    const std::string temporary = TileTemporaryName(file);
    if (TileBlack(rgb, pitch)) {
        // The temporary goes too, in case an interrupted write left one behind.
        return RemoveFile(file) && RemoveFile(temporary);
    }
    std::string folder, base;
    SplitPath(file, &folder, &base);
    if (!MakeFolder(folder)) {
        return false;
    }
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    bool written = encoder.Write(fd, rgb, pitch, TILE_SIZE, TILE_SIZE);
    // The calls to close and unlink below can change errno, so the encoder's value is set aside
    // first.
    int number = errno;
    // close stands first so that it runs even after a failed write; an error it reports makes the
    // tile count as unwritten.
    written = close(fd) == 0 && written;
    if (written && rename(temporary.c_str(), file.c_str()) == 0) {
        return true;
    }
    // If written still holds, it was rename that failed, and its errno is the one to hand back.
    number = written ? errno : number;
    unlink(temporary.c_str());
    errno = number;
    return false;
}

// Where the tiles of one zoom come from while the zooms above it are built.
struct TilePyramid::Source {
    // Build calls get for tiles of this zoom and goes no deeper.
    int zoom = 0;
    std::function<bool(int x, int y, TilePixels& pixels)> get;
};

// sourceFolder is copied from the member folder, not from the parameter, which has been moved from
// by then; this relies on folder being declared first.
TilePyramid::TilePyramid(std::string mapFolder, int width, int height, TileFormat tiles)
    : folder(std::move(mapFolder)), sourceFolder(folder), format(tiles), sourceFormat(tiles) {
    deepest = DeepestZoom(width, height);
    sizes.resize(static_cast<size_t>(deepest) + 1);
    // Each size is halved from the one before: 1000 x 600 gives 500 x 300 at zoom 1 and 250 x 150
    // at zoom 0.
    for (int zoom = deepest; zoom >= 0; --zoom) {
        sizes[static_cast<size_t>(zoom)] = {width, height};
        width /= 2;
        height /= 2;
    }
}

// Changes only what ReadSource opens; built tiles still go to the map's own folder and format.
// Call it before a build, since the building threads read these fields without a lock.
void TilePyramid::ReadSourceFrom(std::string from, TileFormat tiles) {
    sourceFolder = std::move(from);
    sourceFormat = tiles;
}

// A zoom outside the pyramid has size 0, which makes TilesWide (0 + 255) / 256 = 0, so it has no
// tiles.
int TilePyramid::Width(int zoom) const {
    return zoom >= 0 && zoom <= deepest ? sizes[static_cast<size_t>(zoom)].first : 0;
}

int TilePyramid::Height(int zoom) const {
    return zoom >= 0 && zoom <= deepest ? sizes[static_cast<size_t>(zoom)].second : 0;
}

// Returns false so that callers can write "attempt || Fail(...)". The lock is needed because
// several building threads may fail at once.
bool TilePyramid::Fail(const std::string& what) {
    std::lock_guard<std::mutex> lock(failing);
    if (problem.empty()) {
        problem = what;
    }
    return false;
}

bool TilePyramid::ReadSource(int x, int y, TilePixels& out) {
    std::string file = TileFileName(sourceFolder, sourceZoom, x, y, sourceFormat);
    std::string why;
    return ReadTileFile(file, sourceFormat, out, why) ||
           Fail("Unable to read the tile " + file + ": " + why);
}

// Quarter (quarterX, quarterY) of `out` is `child` halved, as the row-by-row path halves.
bool TilePyramid::HalveInto(const TilePixels& child, int quarterX, int quarterY,
                            TilePixels& out) const {
    if (AllZero(child.data(), child.size())) {
        return true;  // `out` is black there already
    }
    const int half = TILE_SIZE / 2;
    for (int r = 0; r < half; ++r) {
        const uint8_t* top = child.data() + static_cast<size_t>(2 * r) * TILE_PITCH;
        // For quarter (1, 1), row 0 lands in row 128 of the tile, 3 x 128 = 384 bytes in.
        uint8_t* row = out.data() + static_cast<size_t>(quarterY * half + r) * TILE_PITCH +
                       3 * static_cast<size_t>(quarterX * half);
        HalveRow(top, top + TILE_PITCH, half, row);
    }
    return true;
}

// Pixels of tile (x, y) past the zoom's width or height are black.
void TilePyramid::Crop(int zoom, int x, int y, TilePixels& pixels) const {
    // Needed because sizes round down: a zoom 1001 wide has a parent 500 wide, yet its last column
    // halves into parent pixel 500. In parent tile 1 that is column 244, and 500 - 256 = 244
    // columns are kept, so it is cleared.
    const int columns = std::clamp(Width(zoom) - x * TILE_SIZE, 0, TILE_SIZE);
    const int rows = std::clamp(Height(zoom) - y * TILE_SIZE, 0, TILE_SIZE);
    for (int r = 0; r < TILE_SIZE; ++r) {
        uint8_t* row = pixels.data() + static_cast<size_t>(r) * TILE_PITCH;
        const int from = r < rows ? columns : 0;
        memset(row + 3 * static_cast<size_t>(from), 0, 3 * static_cast<size_t>(TILE_SIZE - from));
    }
}

bool TilePyramid::Write(int zoom, int x, int y, const TilePixels& pixels, TileEncoder& encoder) {
    std::string file = TileFileName(folder, zoom, x, y, format);
    return PlaceTileFile(file, pixels.data(), TILE_PITCH, encoder) ||
           Fail("Unable to write the tile " + file + ": " + strerror(errno));
}

// Tile (x, y) of `zoom` into `out`: taken from the source at its zoom, otherwise made from
// its four tiles of the zoom below and written.
bool TilePyramid::Build(const Source& source, int zoom, int x, int y, TileEncoder& encoder,
                        TilePixels& out) {
    if (zoom >= source.zoom) {
        return source.get(x, y, out);
    }
    out.assign(TILE_BYTES, 0);
    // One child buffer serves all four quarters, as each successful Build overwrites it whole.
    // Going depth first, a thread holds about one such tile per zoom level, not a whole zoom.
    TilePixels child;
    for (int quarter = 0; quarter < 4; ++quarter) {
        // Quarters run left to right, then down: quarter 2 of tile (3, 5) is child (6, 11).
        const int cx = 2 * x + quarter % 2, cy = 2 * y + quarter / 2;
        // There is no tile past the edge of the zoom below; its quarter stays black.
        if (cx >= TilesWide(zoom + 1) || cy >= TilesHigh(zoom + 1)) {
            continue;
        }
        if (!Build(source, zoom + 1, cx, cy, encoder, child) ||
            !HalveInto(child, quarter % 2, quarter / 2, out)) {
            return false;
        }
    }
    Crop(zoom, x, y, out);
    return Write(zoom, x, y, out, encoder);
}

bool TilePyramid::BuildAbove(int zoom, int threads) {
    if (zoom <= 0 || zoom > deepest) {
        return zoom == 0 || Fail("No zoom " + std::to_string(zoom) + " in the map " + folder);
    }
    // ReadSource is not told a zoom, so this must be set before the threads start.
    sourceZoom = zoom;
    // PlaceTileFile makes only the innermost folder, so the zoom folders have to exist before the
    // first tile is written.
    for (int z = 0; z < zoom; ++z) {
        const std::string zoomFolder = folder + "/tiles/" + std::to_string(z);
        if (!MakeFolder(zoomFolder)) {
            return Fail("Unable to create the folder " + zoomFolder + ": " + strerror(errno));
        }
    }
    threads = std::max(1, threads);
    // The tiles of a zoom with a few of them for each thread are built in parallel, each
    // with everything below it, and kept; the few above them are made from those.
    int split = 0;
    // With 8 threads at least 32 tiles are wanted. For an 8192 x 8192 image built from zoom 5,
    // zooms 0 to 3 have 1, 4, 16 and 64 tiles, so split becomes 3. It stops at zoom - 1, the last
    // zoom to be built.
    while (split < zoom - 1 && TilesWide(split) * TilesHigh(split) < 4 * threads) {
        ++split;
    }
    const int wide = TilesWide(split);
    const int count = wide * TilesHigh(split);
    std::vector<TilePixels> kept(static_cast<size_t>(count));
    std::atomic<bool> ok{true};
    const Source files{zoom,
                       [this](int x, int y, TilePixels& out) { return ReadSource(x, y, out); }};
    RunInParallel(threads, [&](int first) {
        TileEncoder encoder(format);
        // Tiles are numbered along the rows and dealt out by stride: first = 3 with 8 threads
        // takes 3, 11, 19 and so on. Each call fills its own slots of kept, which therefore need
        // no lock.
        for (int k = first; k < count && ok; k += threads) {
            if (!Build(files, split, k % wide, k / wide, encoder, kept[static_cast<size_t>(k)])) {
                ok = false;
            }
        }
    });
    if (!ok) {
        return false;
    }
    const Source built{split, [&kept, wide](int x, int y, TilePixels& out) {
                           out = kept[static_cast<size_t>(y * wide + x)];
                           return true;
                       }};
    TileEncoder encoder(format);
    TilePixels top;
    // Tiles of zoom split are already written and are only copied here; the zooms above them are
    // made and written on this thread.
    return Build(built, 0, 0, 0, encoder, top);
}

// The zoom folders must already exist, since unlike BuildAbove this makes none. Zoom 0 has no
// parents and succeeds at once.
bool TilePyramid::BuildParents(int zoom, const std::vector<std::pair<int, int>>& changed) {
    if (zoom < 0 || zoom > deepest) {
        return Fail("No zoom " + std::to_string(zoom) + " in the map " + folder);
    }
    sourceZoom = zoom;
    std::set<std::pair<int, int>> tiles(changed.begin(), changed.end());
    std::map<std::pair<int, int>, TilePixels> below;  // built at the zoom below, exact
    TileEncoder encoder(format);
    for (int z = zoom - 1; z >= 0; --z) {
        std::set<std::pair<int, int>> parents;
        for (const auto& tile : tiles) {
            // Tiles outside the zoom are dropped. A parent can be outside too: in a zoom 513 wide,
            // tile 2 has parent 1, but the parent zoom is 256 wide and has only tile 0. Build
            // crops that parent to black, and the next round drops it here.
            if (tile.first >= 0 && tile.second >= 0 && tile.first < TilesWide(z + 1) &&
                tile.second < TilesHigh(z + 1)) {
                parents.insert({tile.first / 2, tile.second / 2});
            }
        }
        const int from = z + 1;
        const Source children{from, [&](int x, int y, TilePixels& out) {
                                  // Pixels built in the last round come first, then the source for
                                  // the starting zoom, then the map's own files for unchanged
                                  // neighbours.
                                  auto found = below.find({x, y});
                                  if (found != below.end()) {
                                      out = found->second;
                                      return true;
                                  }
                                  if (from == zoom) {
                                      return ReadSource(x, y, out);
                                  }
                                  std::string file = TileFileName(folder, from, x, y, format);
                                  std::string why;
                                  return ReadTileFile(file, format, out, why) ||
                                         Fail("Unable to read the tile " + file + ": " + why);
                              }};
        std::map<std::pair<int, int>, TilePixels> built;
        for (const auto& parent : parents) {
            if (!Build(children, z, parent.first, parent.second, encoder, built[parent])) {
                return false;
            }
        }
        // Replaced only after the whole zoom is done, because children reads below by reference
        // while its parents are built.
        below = std::move(built);
        tiles = std::move(parents);
    }
    return true;
}
