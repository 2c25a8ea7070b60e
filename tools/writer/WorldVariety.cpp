/*
 * Builds a denser variant of the terrain by replacing the tiles and shifting the altitudes of
 * Terrain's blocks, then scattering statics over them. Hashes of the seed and position make the
 * choices, so blocks can be built in any order. PlaceVarietyStatics reads ground and altitude from
 * the cells it is given, so it needs those VarietyBlock returned for the same block.
 */
#include "writer/WorldVariety.h"

#include <algorithm>

#include "writer/WorldNoise.h"

namespace writer::world {

namespace {

// Hash channels that keep the choices made for one position apart. Inserting a name before others
// renumbers them and changes the generated world.
enum : uint32_t { kPalette = 60, kTileChoice, kSlope, kTown, kTownCount, kSpot, kSize, kShade };

// Must equal the number of Ground enumerators, since tile ids are computed from their values.
constexpr int kGroundKinds = 6;
constexpr int kTilesPerGround = kVarietyLandTiles / kGroundKinds;
constexpr int kLandPalette = 60;     // land tiles of one ground kind in a region
constexpr int kStaticPalette = 400;  // static images in a region
constexpr int kTownDistrict = 4;     // blocks per side of a town district

uint32_t RegionHash(uint32_t seed, int bx, int by, uint32_t channel) {
    return Hash(seed, bx / kVarietyRegion, by / kVarietyRegion, channel);
}

// Index 0..kVarietyStatics-1 of the static drawn from the region's palette by `pick`.
int PaletteStatic(uint32_t seed, int bx, int by, uint32_t pick) {
    uint32_t first = RegionHash(seed, bx, by, kPalette) % kVarietyStatics;
    // The palette is a run of 400 consecutive indices that wraps at the end: first 5900 and pick
    // 250 give 6150 % 6000 = 150.
    return static_cast<int>((first + pick % kStaticPalette) % kVarietyStatics);
}

void Add(std::vector<PlacedStatic>& out, int x, int y, int z, uint32_t seed, int bx, int by,
         uint32_t pick) {
    out.push_back(PlacedStatic{x, y, std::clamp(z, -128, 127),
                               VarietyStaticTile(PaletteStatic(seed, bx, by, pick))});
}

struct Size {
    int width, height;
};

// Shared by the image and the altitude height, so the two agree for an index.
Size StaticSize(uint32_t seed, int index) {
    uint32_t h = Hash(seed, index, 0, kSize);
    return Size{16 + static_cast<int>(h % 49), 16 + static_cast<int>((h >> 8) % 125)};
}

}  // namespace

const std::vector<LandTile>& VarietyLandTiles() {
    static const std::vector<LandTile> tiles = [] {
        std::vector<LandTile> out;
        for (int i = 0; i < kVarietyLandTiles; ++i) {
            // Index 301 becomes id 0x022D, Forest, variant 1. VarietyBlock computes ids by the
            // same layout, so change both together.
            out.push_back(LandTile{static_cast<uint16_t>(kFirstVarietyLand + i),
                                   static_cast<Ground>(i / kTilesPerGround), i % kTilesPerGround,
                                   i % 3 == 0});
        }
        return out;
    }();
    return tiles;
}

uint16_t VarietyStaticTile(int index) {
    return static_cast<uint16_t>(kFirstVarietyStatic + index);
}

// Pixel heights of 16..140 become 3..28.
uint8_t VarietyStaticHeight(uint32_t seed, int index) {
    return static_cast<uint8_t>(StaticSize(seed, index).height / 5);
}

// A tapering shape (trunk and crown, crate, pillar) in a colour of its own, lit from the
// left, with a black outline.
Image16 MakeVarietyStatic(uint32_t seed, int index) {
    Size size = StaticSize(seed, index);
    Image16 img(size.width, size.height);
    uint32_t h = Hash(seed, index, 1, kShade);
    Rgb base{static_cast<float>(60 + h % 160), static_cast<float>(60 + (h >> 8) % 160),
             static_cast<float>(40 + (h >> 16) % 140)};
    float taper = 0.2f + 0.6f * Unit(Hash(seed, index, 2, kShade));
    for (int y = 0; y < img.height; ++y) {
        float v = static_cast<float>(y) / img.height;  // 0 at the top
        // Width grows linearly from `taper` of the image at the top to nearly all of it at the
        // bottom. With width 40 and taper 0.5, `half` is 10 at the top and 15 halfway down.
        float half = 0.5f * img.width * (taper + (1 - taper) * v);
        float centre = 0.5f * img.width;
        for (int x = 0; x < img.width; ++x) {
            float d = (x + 0.5f - centre) / std::max(half, 1.0f);
            if (d < -1 || d > 1) {
                continue;
            }
            float shade = 1.1f - 0.35f * (d + 1) + 0.2f * (Unit(Hash(seed, x, y, h)) - 0.5f);
            img.At(x, y) = Pack555(base * shade) | kBlack;
        }
    }
    Outline(img);
    return img;
}

BlockCells VarietyBlock(const Terrain& terrain, uint32_t seed, int bx, int by) {
    BlockCells out = terrain.Block(bx, by);
    uint32_t palette = RegionHash(seed, bx, by, kPalette);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            int wx = bx * 8 + x, wy = by * 8 + y;
            Cell& c = out.cells[y][x];
            uint32_t pick = Hash(seed, wx, wy, kTileChoice) % kLandPalette;
            int kind = static_cast<int>(c.ground);
            // One offset serves all ground kinds of the region, giving each 60 consecutive
            // variants that wrap within its own 300.
            int variant = static_cast<int>((palette + pick) % kTilesPerGround);
            c.tile = static_cast<uint16_t>(kFirstVarietyLand + kind * kTilesPerGround + variant);
            int slope = static_cast<int>(Hash(seed, wx, wy, kSlope) % 7) - 3;
            // Clamped before the cast, as 127 + 3 would not fit in int8_t.
            c.z = static_cast<int8_t>(std::clamp(c.z + slope, -128, 127));
        }
    }
    return out;
}

void PlaceVarietyStatics(uint32_t seed, int bx, int by, const BlockCells& cells,
                         std::vector<PlacedStatic>& out) {
    bool town = Unit(Hash(seed, bx / kTownDistrict, by / kTownDistrict, kTown)) < 0.3f;
    if (town) {
        int count = 60 + static_cast<int>(Hash(seed, bx, by, kTownCount) % 101);
        for (int i = 0; i < count; ++i) {
            // Separate bits of one hash give x, y, tier and pick: 723 gives x 3, y 2, 30 units up
            // and pick 1. Several statics may share a cell, and water is not excluded here.
            uint32_t spot = Hash(seed, bx * 8, by * 8 + i, kSpot);
            int x = static_cast<int>(spot % 8), y = static_cast<int>((spot >> 3) % 8);
            int z = cells.cells[y][x].z + static_cast<int>((spot >> 6) % 4) * 10;
            Add(out, bx * 8 + x, by * 8 + y, z, seed, bx, by, spot >> 9);
        }
        return;
    }
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            int wx = bx * 8 + x, wy = by * 8 + y;
            uint32_t spot = Hash(seed, wx, wy, kSpot);
            // Outside towns a cell gets at most one static, on about a quarter of the cells that
            // are not water.
            if (cells.cells[y][x].ground != Ground::Water && Unit(spot) < 0.25f) {
                Add(out, wx, wy, cells.cells[y][x].z, seed, bx, by, spot & 0xFFFF);
            }
        }
    }
}

}  // namespace writer::world
