#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output/ImageSink.h"
#include "output/MapTarget.h"
#include "output/MarkerLayer.h"
#include "output/TileEncoder.h"

// What a web map says about its area, so that other tools can place things on it.
struct MapDescription {
    // How world cells become image pixels: the game's isometric view, or the radar map
    // seen from above (one full-detail pixel per cell).
    enum class Projection { Isometric, Radar };
    Projection projection = Projection::Isometric;
    int detail = 0;
    int fullWidth = 0;  // the image at full detail
    int fullHeight = 0;
    int minBlockX = 0, minBlockY = 0, maxBlockX = 0, maxBlockY = 0;  // rendered blocks
    int facet = 0;
    // Isometric: full-detail image pixel of the north corner of world cell (0, 0) at
    // altitude 0: world point (X, Y) lies at (originX + 22 (X - Y), originY + 22 (X + Y)).
    int64_t originX = 0;
    int64_t originY = 0;
    // Radar: the cell at full-detail pixel (0, 0); pixel (x, y) is cell
    // (firstCellX + x, firstCellY + y), and the rendered cells are those of the image.
    int64_t firstCellX = 0;
    int64_t firstCellY = 0;
    // The tiles' format (TILEFORMAT, TILEQUALITY).
    TileFormat tiles;
    // The markers on the area (MARKERS); null: none asked for, no markers.json.
    std::shared_ptr<const MapMarkers> markers;
    // --update: the manifest's bytes, written into the folder with the page; empty: none.
    std::string manifest;
};

// Deepest zoom of a tile pyramid over a width x height image: the number of halvings
// after which it fits one 256 x 256 tile.
int DeepestZoom(int width, int height);

// A zoomable web map in a folder: tiles/{z}/{x}/{y}.png or .webp (256 x 256), index.html with the
// viewer, map.json. The deepest zoom is the image as it comes; each zoom above it is the
// 2 x 2 halving of the one below, made a row at a time while the rows come, so only one
// strip of 256 rows per zoom is held. Wholly black tiles are not written. Everything is
// written into a temporary folder beside the named one (beside the folder a link names),
// which takes its place when complete; an existing folder is replaced only when it is
// empty or holds a map of ours, and what a map of ours holds that Varnel did not write
// (varnel-files.txt records what it wrote) is kept in the new one, a changed index.html
// too, the new page then written beside it as index.varnel.html.
// The tiles of a row are encoded by one thread per core.
class WebMapSink : public ImageSink {
public:
    WebMapSink(const std::string& path, const MapDescription& map);
    ~WebMapSink() override;

    bool Begin(int width, int height) override;
    bool Rows(const uint8_t* rgb, size_t pitch, int count, bool black) override;
    bool Finish() override;
    bool Abort() override;

private:
    // One zoom: its size and the strip of the tile row being filled.
    struct Level {
        int zoom = 0;
        int width = 0, height = 0;
        int tilesWide = 0;
        int rows = 0;                  // rows received
        std::vector<uint8_t> strip;    // 256 rows of tilesWide x 256 pixels, black padding
        std::vector<uint8_t> halved;   // the row handed to the zoom above
        std::vector<char> columnMade;  // tiles/{z}/{x} exists (one thread per column)
    };

    // The zooms, deepest first, each with its strip; throws std::bad_alloc.
    bool MakeLevels(int width, int height);
    bool AddRow(size_t level, const uint8_t* rgb, bool black);
    bool FlushStrip(Level& level);
    bool WriteTile(Level& level, int tx, int ty, TileEncoder& encoder);
    bool WriteViewer(const std::string& pageName);

    MapTarget folder;
    std::string work;  // the temporary folder, while the map is being written
    MapDescription map;
    int imageWidth = 0, imageHeight = 0;
    int threads = 1;                    // encoding the tiles of a row
    std::vector<TileEncoder> encoders;  // one per thread
    std::vector<Level> levels;          // deepest first
};

// The JSON of map.json for an image of width x height.
std::string MapJson(const MapDescription& map, int width, int height);
