#pragma once

#include <cstdint>
#include <vector>

// The tiles of the sample world: land tiles (land art + ground texture) and static tiles
// (art + tile data).
namespace writer::world {

enum class Ground { Grass, Forest, Dirt, Sand, Rock, Water };

struct LandTile {
    uint16_t id;
    Ground ground;
    int variant;
    bool bigTexture;  // 128 x 128 ground texture instead of 64 x 64
};

// Tile data flag bits.
enum TileFlag : uint32_t {
    kBackground = 0x1,
    kWall = 0x10,
    kImpassable = 0x40,
    kWet = 0x80,
    kSurface = 0x200,
    kFoliage = 0x20000,
    kRoof = 0x10000000,
    kDoor = 0x20000000,
};

enum class Kind {
    Tree,
    Conifer,
    Bush,
    Rock,
    Flowers,
    Road,
    Floor,
    WallNorth,  // along the north edge of its cell (screen: top to right corner)
    WallWest,   // along the west edge (screen: top to left corner)
    WindowNorth,
    WindowWest,
    DoorNorth,
    Post,
    RoofNorth,  // slope rising towards +y
    RoofSouth,  // slope falling towards +y
    RoofRidge,
};

struct StaticTile {
    uint16_t id;
    Kind kind;
    int variant;
    uint32_t flags;
    uint8_t height;  // in altitude units
    const char* name;
};

const std::vector<LandTile>& LandTiles();
const std::vector<StaticTile>& StaticTiles();

// Land tile for a ground kind; `pick` chooses among its variants.
uint16_t LandTileFor(Ground ground, uint32_t pick);
// Static tile of a kind; `pick` chooses among its variants.
const StaticTile& StaticTileFor(Kind kind, uint32_t pick);

// Tile ids of ground-like statics, drawn flat in the terrain pass.
constexpr uint16_t kFirstGroundStatic = 0x1796;
constexpr uint16_t kLastGroundStatic = 0x17B2;

// Storey height of buildings and the wall tiles' height, in altitude units.
constexpr int kStoreyHeight = 20;
constexpr int kRoofStep = 4;

}  // namespace writer::world
