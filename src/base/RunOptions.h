#pragma once

#include <string>
#include <vector>

namespace XML {
class Node;
}

// Settings of our own beyond the classic keys of config.xml. They are read from the same
// file, with the same section rules (section UO, or directly under CONFIG without one; the
// attribute form too), into a value that the batch run hands to whoever needs it. The
// command line may override them. Nothing here is a global: a new key is a field below,
// read in ReadRunOptions.
struct RunOptions {
    // Fields are added here, each with its key name and default.

    // FACET: the facet whose map files (mapN.mul, staticsN.mul, staidxN.mul) are read, 0..5.
    int facet = 0;
    // FACET all: every facet whose map files are present, each whole, into an output of
    // its own (`facet` is then not used).
    bool allFacets = false;

    // TEXTURES: how a land cell's ground texture is chosen. `tile`: the texture of the
    // land tile's own id; `texid`: the texture id of the tile's tile data entry. Unset,
    // `texid` applies to tile data in the newer layout and `tile` to the older one.
    enum class Textures { Unset, Tile, TexId };
    Textures textures = Textures::Unset;

    // STYLE: `isometric` (the projected picture) or `radar` (one pixel per cell, seen from
    // above, in the client's radar colours); any case.
    enum class Style { Isometric, Radar };
    Style style = Style::Isometric;
    // RADARSHADE: 1 brightens or darkens radar cells by their land altitude.
    bool radarShade = false;
    // HUES: 1 draws each static in the hue its statics record names (hues.mul), in the
    // picture and on the radar map; 0 draws every static in its art's own colours.
    bool hues = false;
    // DIFFS: 1 lays the facet's diff files (mapdiflN.mul, mapdifN.mul, stadiflN.mul,
    // stadifiN.mul, stadifN.mul) over its map and statics; 0 ignores them.
    bool diffs = true;

    // TILEFORMAT: the image format of a web map's tiles, `png` (exact pixels) or `webp`; any
    // case.
    enum class TileFormat { Png, Webp };
    TileFormat tileFormat = TileFormat::Png;
    // TILEQUALITY: WebP tiles' quality, 0..100; 100 keeps the pixels exactly (lossless),
    // less is lossy and smaller.
    int tileQuality = 100;

    // MARKERS: markers files (CSV, automapper text or XML), separated by ';'.
    std::vector<std::string> markers;
};

// The text of key `name` of the UO section (or of CONFIG when there is no UO section);
// null when absent.
const XML::Node* FindRunKey(const XML::Node& config, const char* name);

// Reads the keys from the settings file at `path`. A missing or malformed file, or a
// missing key, leaves the defaults; a bad value is logged as a warning and the default kept.
RunOptions ReadRunOptions(const std::string& path);
// The same from the CONFIG element of a settings file already read.
RunOptions ReadRunOptions(const XML::Node& config);
