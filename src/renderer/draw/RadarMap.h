#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "loaders/MapTypes.h"

class MapLoader;
class cRadarColLoader;
class cArtLoader;
class cTileDataLoader;
class StaticHues;

// One channel brightened or darkened by the land altitude z (-128..127):
// min(255, c * (128 + z) / 128), rounded down. Altitude 0 keeps the colour, 64 makes it
// half as bright again, -64 half as bright, -128 black.
uint8_t ShadeChannel(uint8_t c, int z);

// The flat map: one pixel per world cell, x to the east and y to the south, seen from
// above. A cell shows the radar colour of the static with the highest z among its statics
// that stand at or above the land's z (of two at the same z, the later one in the map
// source's list), else the radar colour of its land tile. Statics that the isometric
// picture leaves out because their tile has no art image are left out here too, and so
// are damaged records whose cell lies outside their block. Cells outside the map read as
// the map source gives them: land tile 0 at altitude 0, no statics.
class RadarMap {
public:
    // `art` tells which static tiles have an image; without it every static shows. With
    // `shade`, every cell's colour is shaded by its land altitude (ShadeChannel).
    RadarMap(MapLoader& map, const cRadarColLoader& colors, cArtLoader* art, bool shade);

    // From now on a cell shown by a hued static takes the colour of its hue
    // (StaticHues::Recolour of the static's radar colour); `tiledata` gives the tiles'
    // partial-hue flags (none without it). Null `hues`: radar colours as they are.
    void SetHues(const StaticHues* hues, cTileDataLoader* tiledata);

    // Draws the cells (x0 .. x0 + width - 1, y0 .. y0 + height - 1) into `rgb`: `height`
    // rows `pitch` bytes apart, 3 bytes (red, green, blue) per cell. Blocks are read once
    // each, column by column, in the order the map file stores them.
    void Draw(int x0, int y0, int width, int height, uint8_t* rgb, size_t pitch);

private:
    struct BlockColors {
        uint16_t color[64];  // cell (x, y) at y * 8 + x
        int8_t landZ[64];
    };
    // The cells drawn and where they go: cells x0..x1, y0..y1 (inclusive).
    struct Window {
        int64_t x0, y0, x1, y1;
        uint8_t* rgb;
        size_t pitch;
    };
    void ColorBlock(int bx, int by, BlockColors& out);
    void PutBlock(const BlockColors& block, int64_t bx, int64_t by, const Window& w) const;
    void TopStatics(const staticinfo* statics, int count, BlockColors& out);
    bool Shows(uint16_t tile);
    // The radar colour of a static, in its hue where it has one.
    uint16_t StaticColor(const staticinfo& s);
    uint32_t TileFlags(uint16_t tile);
    // The cell's red, green and blue (each 5-bit channel v becomes v << 3), shaded if asked.
    void PutCell(const BlockColors& block, int cell, uint8_t* out) const;

    MapLoader& map;
    const cRadarColLoader& colors;
    cArtLoader* art;
    bool shade;
    std::vector<int8_t> shows;  // per static tile: -1 not asked yet, 0 no image, 1 image
    const StaticHues* hues = nullptr;
    cTileDataLoader* tiledata = nullptr;
    std::vector<uint32_t> flags;  // per static tile, once asked: its tile data flags
    std::vector<bool> flagsRead;
};
