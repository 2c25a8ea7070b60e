#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "output/TileEncoder.h"

// Web map tiles are 256 pixels a side.
const int TILE_SIZE = 256;

// Deepest zoom of a tile pyramid over a width x height image: the number of halvings
// after which it fits one 256 x 256 tile.
int DeepestZoom(int width, int height);

// The pixels of one tile: TILE_SIZE rows of 3 x TILE_SIZE bytes, RGB.
using TilePixels = std::vector<uint8_t>;

// The file of tile (x, y) of `zoom` in the map folder `folder`: tiles/{z}/{x}/{y}.png or .webp.
std::string TileFileName(const std::string& folder, int zoom, int x, int y,
                         const TileFormat& format);

// Reads the tile file `file` into `pixels` (resized to a whole tile). A file that is not
// there is a black tile. False, with the reason in `problem`, when the file cannot be read
// or is not a tile of its format (never garbage pixels).
bool ReadTileFile(const std::string& file, const TileFormat& format, TilePixels& pixels,
                  std::string& problem);

// Writes the tile whose rows lie `pitch` bytes apart as `file`: encoded under a temporary
// name in the same folder (made when missing), then renamed, so the name never shows half
// a tile. A tile that is all black is not written, and a file of that name is removed.
// False when that fails (errno says why).
bool PlaceTileFile(const std::string& file, const uint8_t* rgb, size_t pitch, TileEncoder& encoder);

// The temporary name PlaceTileFile writes `file` under until it is complete.
std::string TileTemporaryName(const std::string& file);

// The tiles above a zoom of a web map, made from the tiles of that zoom the way the map's
// writer makes them row by row: each tile of zoom z is the 2 x 2 halving of its four tiles
// of zoom z + 1, cut to zoom z's size (each zoom is the one below halved, rounded down;
// pixels past it are black). What is built is written with PlaceTileFile.
class TilePyramid {
public:
    // The map in `folder` (tiles/{z}/{x}/{y}), whose deepest zoom is an image of width x
    // height pixels, in tiles of `format`.
    TilePyramid(std::string folder, int width, int height, TileFormat format);

    // The tiles of the zoom built on are read from `folder` in `format` in place of the
    // map's own (exact copies of lossy tiles, for instance).
    void ReadSourceFrom(std::string folder, TileFormat format);

    // Builds every tile of zooms 0 .. zoom - 1 from the tiles of `zoom`, on up to
    // `threads` threads. False when a tile could not be read or written (Problem says why).
    bool BuildAbove(int zoom, int threads = 1);
    // Builds the tiles of the zooms above `zoom` that lie over the tiles `changed` (x, y)
    // of `zoom`: their parents, and theirs, up to zoom 0.
    bool BuildParents(int zoom, const std::vector<std::pair<int, int>>& changed);

    // The zoom's size in pixels, and in tiles.
    int Width(int zoom) const;
    int Height(int zoom) const;
    int TilesWide(int zoom) const { return (Width(zoom) + TILE_SIZE - 1) / TILE_SIZE; }
    int TilesHigh(int zoom) const { return (Height(zoom) + TILE_SIZE - 1) / TILE_SIZE; }
    int Deepest() const { return deepest; }

    // What went wrong first: a sentence naming the file.
    const std::string& Problem() const { return problem; }

private:
    struct Source;
    bool Build(const Source& source, int zoom, int x, int y, TileEncoder& encoder, TilePixels& out);
    bool HalveInto(const TilePixels& child, int quarterX, int quarterY, TilePixels& out) const;
    void Crop(int zoom, int x, int y, TilePixels& pixels) const;
    bool Write(int zoom, int x, int y, const TilePixels& pixels, TileEncoder& encoder);
    bool ReadSource(int x, int y, TilePixels& out);
    bool Fail(const std::string& what);

    std::string folder;
    std::string sourceFolder;
    TileFormat format;
    TileFormat sourceFormat;
    int deepest = 0;
    int sourceZoom = 0;
    std::vector<std::pair<int, int>> sizes;  // per zoom, from zoom 0
    std::mutex failing;
    std::string problem;
};
