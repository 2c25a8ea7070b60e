#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/RunOptions.h"
#include "output/BitmapOutput.h"
#include "output/ImageSink.h"
#include "output/MapManifest.h"
#include "output/WebMapSink.h"

enum class PassesResult;
class DrawContext;
class MapLoader;
class Renderer;

// The settings that shape a picture, one "KEY value" line each, as a manifest keeps them:
// the program's version, the facet, the area, DETAIL and every key that changes pixels.
std::string PictureSettings(const RunOptions& options, int detail);

// The files that shape the picture beyond the map and statics (which are compared block by
// block): art, ground textures, tile data, verdata, hues with HUES 1, the markers files;
// each with its size and checksum. Missing ones are left out.
std::vector<MapManifest::File> PictureFiles(const RunOptions& options,
                                            const std::string& clientFolder);

// Why --update cannot be used with these settings (it needs a web map of one facet, in the
// isometric style); empty when it can.
std::string UpdateProblem(const RunOptions& options, const std::string& output);

// Tidies the map folder `folder` as a whole map has it: removes the temporary files that
// interrupted updates left beside the tiles (".NAME.tmp") and beside the manifest
// (".varnel-manifest.XXXXXX"), and the column folders (tiles/{z}/{x}) left empty by tiles
// that came out black. Returns how many.
int TidyMapFolder(const std::string& folder);

// What --update does with a web map folder.
struct UpdatePlan {
    enum class Kind { Whole, Tiles, Nothing };
    Kind kind = Kind::Whole;
    std::string line;              // what is done and why, for standard output
    std::vector<TileIndex> tiles;  // Tiles: the deepest-zoom tiles to draw again
    std::string manifest;          // the new manifest's bytes, written last (Nothing: empty
                                   // when it is as it was)
};

// --update of the configured area into the web map folder `output`. Measure comes first,
// in place of the renderer's measuring: when the folder's manifest shows that only blocks
// changed and the picture keeps its size, it measures only those blocks (and the blocks
// whose drawing reads their cells) and gives the renderer the rest from the manifest.
// Otherwise the caller measures the whole area, and the map is drawn whole (always with
// lossy WebP tiles, whose upper zooms a fresh render halves from pixels their files no
// longer hold). Plan then says what to draw, with the new manifest.
class AreaUpdate {
public:
    AreaUpdate(std::string output, const RunOptions& options, int detail, int threads, bool quiet);

    // True when the renderer was given the measure (the picture's size is as before).
    bool Measure(Renderer& renderer, MapLoader& map, DrawContext& context);
    // The plan, once the renderer has measured the full-detail picture `map` describes (by
    // Measure or by itself). Markers placed elsewhere than the folder's markers.json has
    // them (their altitudes come from the land) make the whole map drawn again.
    UpdatePlan Plan(const Renderer& renderer, MapLoader& loader, const MapDescription& map);

    // Draws the pass rows given to it into the sink, as the run reports them.
    using DrawRows =
        std::function<PassesResult(const PassGeometry&, ImageSink&, const PassRowSelection&)>;
    // The plan's tiles drawn again into the map folder (`map` describes it): first a manifest
    // that marks the changed blocks as pending (so that a run interrupted from here on is
    // completed by the next, whatever the files are then), the tile rows that hold them
    // drawn by `draw` and written in place, the zooms above them rebuilt from the tiles on
    // disk, the record of the folder, and the new manifest last. False (logged) on failure.
    bool DrawTiles(const UpdatePlan& plan, const MapDescription& map, const DrawRows& draw);

private:
    bool ReadOld();
    void ChecksumBlocks(MapLoader& map);
    void MeasureChanged(DrawContext& context);
    UpdatePlan Whole() const;
    bool MarkersMoved(const MapDescription& map) const;

    std::string output;
    std::string shown;  // the folder's absolute path
    int detail;
    int threads;
    bool quiet;
    bool lossy;  // lossy WebP tiles: their zooms above cannot be made from their files
    MapManifest old;
    MapManifest now;
    bool checksummed = false;
    bool measured = false;  // Measure gave the renderer its measure
    std::string whole;      // why the whole map is drawn
};
