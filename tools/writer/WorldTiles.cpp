/*
 * Holds the fixed tables of land and static tiles and picks entries from them. Both pickers scan
 * their table in order, gather the entries of the wanted kind and index them with `pick` modulo
 * their number, so equal arguments give equal tiles. The order of entries within a kind is
 * therefore part of the result: moving or adding one changes what existing picks return.
 */
#include "writer/WorldTiles.h"

#include <stdexcept>

namespace writer::world {

// Built on the first call and not changed afterwards, so pointers into the table stay valid
// between calls.
const std::vector<LandTile>& LandTiles() {
    static const std::vector<LandTile> tiles = {
        {0x0003, Ground::Grass, 0, false},  {0x0004, Ground::Grass, 1, false},
        {0x0005, Ground::Grass, 2, true},   {0x00C4, Ground::Forest, 0, true},
        {0x00C5, Ground::Forest, 1, false}, {0x0071, Ground::Dirt, 0, false},
        {0x0072, Ground::Dirt, 1, true},    {0x0016, Ground::Sand, 0, false},
        {0x0017, Ground::Sand, 1, true},    {0x022C, Ground::Rock, 0, true},
        {0x022D, Ground::Rock, 1, false},   {0x00A8, Ground::Water, 0, true},
        {0x00A9, Ground::Water, 1, false},
    };
    return tiles;
}

const std::vector<StaticTile>& StaticTiles() {
    constexpr uint32_t kTree = kImpassable | kFoliage;
    constexpr uint32_t kWallFlags = kWall | kImpassable;
    // The road ids lie within kFirstGroundStatic..kLastGroundStatic, which is what marks them as
    // drawn flat; the floor's id lies outside it. A new road tile needs an id in that range.
    static const std::vector<StaticTile> tiles = {
        {0x0CCA, Kind::Tree, 0, kTree, 20, "oak"},
        {0x0CCB, Kind::Tree, 1, kTree, 20, "ash"},
        {0x0CCC, Kind::Tree, 2, kTree, 18, "young oak"},
        {0x0CCD, Kind::Tree, 3, kTree, 16, "willow"},
        {0x0CD0, Kind::Conifer, 0, kTree, 22, "spruce"},
        {0x0CD1, Kind::Conifer, 1, kTree, 16, "small spruce"},
        {0x0C8E, Kind::Bush, 0, kFoliage, 4, "bush"},
        {0x0C8F, Kind::Bush, 1, kFoliage, 3, "shrub"},
        {0x0C90, Kind::Bush, 2, kFoliage, 5, "berry bush"},
        {0x1363, Kind::Rock, 0, kImpassable, 4, "boulder"},
        {0x1364, Kind::Rock, 1, kImpassable, 2, "rock"},
        {0x1365, Kind::Rock, 2, 0, 1, "pebbles"},
        {0x1366, Kind::Rock, 3, kImpassable, 6, "large boulder"},
        {0x0C45, Kind::Flowers, 0, kBackground, 0, "flowers"},
        {0x0C46, Kind::Flowers, 1, kBackground, 0, "flowers"},
        {0x0C47, Kind::Flowers, 2, kBackground, 0, "tall grass"},
        {0x1796, Kind::Road, 0, kSurface, 0, "cobblestones"},
        {0x1797, Kind::Road, 1, kSurface, 0, "cobblestones"},
        {0x1798, Kind::Road, 2, kSurface, 0, "cobblestones"},
        {0x1799, Kind::Road, 3, kSurface, 0, "cobblestones"},
        {0x0519, Kind::Floor, 0, kBackground | kSurface, 0, "wooden floor"},
        {0x0006, Kind::WallNorth, 0, kWallFlags, kStoreyHeight, "stone wall"},
        {0x0007, Kind::WallWest, 0, kWallFlags, kStoreyHeight, "stone wall"},
        {0x0008, Kind::WindowNorth, 0, kWallFlags, kStoreyHeight, "stone wall with window"},
        {0x0009, Kind::WindowWest, 0, kWallFlags, kStoreyHeight, "stone wall with window"},
        {0x000A, Kind::DoorNorth, 0, kDoor | kImpassable, kStoreyHeight, "wooden door"},
        {0x000B, Kind::Post, 0, kWallFlags, kStoreyHeight, "stone post"},
        {0x05D0, Kind::RoofNorth, 0, kRoof | kSurface, kRoofStep, "slate roof"},
        {0x05D1, Kind::RoofSouth, 0, kRoof | kSurface, kRoofStep, "slate roof"},
        {0x05D2, Kind::RoofRidge, 0, kRoof | kSurface, kRoofStep, "slate roof"},
    };
    return tiles;
}

uint16_t LandTileFor(Ground ground, uint32_t pick) {
    // Takes the first eight matches; further ones would be ignored without an error. The largest
    // group is grass, with three.
    const LandTile* found[8];
    int n = 0;
    for (const LandTile& t : LandTiles()) {
        if (t.ground == ground && n < 8) {
            found[n++] = &t;
        }
    }
    // Without a match the modulo below would divide by zero.
    if (n == 0) {
        throw std::logic_error("no land tile for a ground kind");
    }
    // For grass, pick 7 gives 7 % 3 = 1, the second grass entry, 0x0004.
    return found[pick % static_cast<uint32_t>(n)]->id;
}

// Works like LandTileFor but returns a reference into the table, so callers also get flags and
// height. For Kind::Tree, pick 6 gives 6 % 4 = 2, the tile 0x0CCC.
const StaticTile& StaticTileFor(Kind kind, uint32_t pick) {
    const StaticTile* found[8];
    int n = 0;
    for (const StaticTile& t : StaticTiles()) {
        if (t.kind == kind && n < 8) {
            found[n++] = &t;
        }
    }
    if (n == 0) {
        throw std::logic_error("no static tile for a kind");
    }
    return *found[pick % static_cast<uint32_t>(n)];
}

}  // namespace writer::world
