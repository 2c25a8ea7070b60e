#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "output/BitmapOutput.h"
#include "output/ImageSink.h"
#include "output/MapTarget.h"
#include "output/MarkerLayer.h"
#include "output/TileEncoder.h"
#include "output/TilePyramid.h"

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
};

// A part of a web map, written into a map folder that is there already: the tiles of the
// deepest zoom and of the `zooms` zooms above it that lie in the chosen bands of rows. A
// band is 256 << zooms rows of the deepest zoom, so that each of those zooms halves its
// rows within the band exactly as a whole map does.
struct MapPart {
    std::string folder;       // the map folder the tiles go into (tiles/{z}/{x}/{y})
    int zooms = 0;            // zooms above the deepest written
    std::vector<char> bands;  // per band from the top: whether its tiles are written

    int BandRows() const { return TILE_SIZE << zooms; }
    bool Has(int band) const {
        return band >= 0 && static_cast<size_t>(band) < bands.size() && bands[size_t(band)];
    }
};

// The pass rows that draw the bands of `part`: those with a row in one of them.
PassRowSelection PassRowsOf(const MapPart& part, const PassGeometry& g);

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
//
// Given a part, the sink writes only that part's tiles, straight into the part's folder,
// each under a temporary name renamed into place; a tile that comes out black removes the
// file of its name. It is handed only the rows of PassRowsOf(part, g), and its Finish
// writes nothing more: the zooms above, map.json and the page are the caller's.
class WebMapSink : public ImageSink {
public:
    WebMapSink(const std::string& path, const MapDescription& map);
    WebMapSink(const std::string& path, const MapDescription& map, const MapPart& part,
               const PassGeometry& g);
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
    bool BeginPart();
    bool PartRow(const uint8_t* rgb, bool black);

    MapTarget folder;
    std::string work;  // the temporary folder, while the map is being written
    MapDescription map;
    int imageWidth = 0, imageHeight = 0;
    int threads = 1;                    // encoding the tiles of a row
    std::vector<TileEncoder> encoders;  // one per thread
    std::vector<Level> levels;          // deepest first
    // A part: its bands, and the image rows that come, as [first, end) spans in order.
    bool partial = false;
    MapPart part;
    std::vector<std::pair<int, int>> spans;
    size_t span = 0;  // the span the next row comes from
    int nextRow = 0;  // the image row that comes next
};

// The JSON of map.json for an image of width x height.
std::string MapJson(const MapDescription& map, int width, int height);
