#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "writer/HueWriter.h"
#include "writer/WorldStatics.h"
#include "writer/WorldTerrain.h"

// The hues of the sample world's statics, as a real map has them: about a sixth of the
// statics carry one (roofs, walls and floors of a house alike, flowers, some rocks and
// bushes), some of them partial. Hues are drawn from a stream of their own, so the rest of
// the world is the same with or without them.
namespace writer::world {

// Hues in the world's hues.mul (ids 1..kHueCount).
constexpr int kHueCount = 48;
// The tile data flag of tiles hued only in their grey pixels.
constexpr uint32_t kPartialHueFlag = 0x00040000;

// The world's hues: kHueCount ramps from a dark shade of a colour through the colour to
// a light one; hue id k is entry k - 1.
const std::vector<Hue>& WorldHueTable();
// hues.mul of the table.
void WriteHueFile(const std::string& dir);

// Sets the hue of each static of one block (`house` is the block's house, if any); the
// statics of the variety world (`variety`) are hued by chance alone.
void HueStatics(uint32_t seed, const House& house, bool variety,
                std::vector<PlacedStatic>& statics);

// Whether a static tile is hued only in its grey pixels (kPartialHueFlag): the sample
// world's tall grass, whose black flowers take the hue, and every fifth variety static.
bool PartialHueTile(uint16_t tile);

// A world written already recoloured (WorldOptions::recolouredHues): each pair of a static
// tile and a hue that statics carry becomes a static tile of its own, whose art and radar
// colour are the base tile's recoloured in the hue. A pixel recoloured takes the colour of
// the hue's ramp that its red channel numbers; a partial hue (bit 15 of the hue, or a
// partial-hue tile) recolours only grey pixels.
class RecolouredTiles {
public:
    struct Pair {
        uint16_t base;  // the tile drawn in the hue
        uint16_t hue;   // hue id, with bit 15 for a partial hue
    };

    // The tile standing for `tile` in record hue `hue` (not 0), given on its first request.
    // Throws std::length_error when the tiles run out (ground-like tiles have 25 left).
    uint16_t TileFor(uint16_t tile, uint16_t hue);
    // Every tile given, by its id.
    const std::map<uint16_t, Pair>& Tiles() const { return tiles; }

    // A colour (bit 15 is kept) recoloured in a pair's hue, and a picture (0 transparent).
    static uint16_t Recolour(uint16_t color, uint16_t hue);
    static std::vector<uint16_t> Recolour(std::vector<uint16_t> pixels, uint16_t hue);

private:
    std::map<uint32_t, uint16_t> byPair;  // base << 16 | hue
    std::map<uint16_t, Pair> tiles;
    uint16_t nextStatic = 0x8000;
    uint16_t nextGroundLike = 0x179A;
};

}  // namespace writer::world
