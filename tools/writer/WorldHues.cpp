#include "writer/WorldHues.h"

#include <stdexcept>

#include "writer/WorldImage.h"
#include "writer/WorldNoise.h"
#include "writer/WorldTiles.h"
#include "writer/WorldVariety.h"

namespace writer::world {

namespace {

// Hash channels of the hues, apart from every channel of the world's shapes.
enum : uint32_t { kHuedChance = 900, kHueChoice, kPartialChoice };

// The tall grass, whose flowers are black: a partial hue colours them alone.
constexpr uint16_t kTallGrass = 0x0C47;

bool HouseKind(Kind kind) {
    return kind >= Kind::Floor && kind <= Kind::RoofRidge;
}

bool RoofKind(Kind kind) {
    return kind >= Kind::GableBlock && kind <= Kind::RoofRidge;
}

// One part of a house (its roof, or its walls and floor) takes one hue for the whole house,
// or none.
uint16_t HouseHue(uint32_t seed, const House& house, bool roof) {
    const uint32_t part = roof ? 1 : 2;
    const float chance = roof ? 0.55f : 0.3f;
    if (Unit(Hash(seed, house.x0, house.y0, kHuedChance + 16 * part)) >= chance) {
        return 0;
    }
    return static_cast<uint16_t>(1 + Hash(seed, house.x0, house.y0, kHueChoice + 16 * part) %
                                         kHueCount);
}

// The chance that a static of `kind` standing alone carries a hue.
float LoneChance(Kind kind) {
    switch (kind) {
        case Kind::Flowers:
            return 0.6f;
        case Kind::Bush:
        case Kind::Rock:
            return 0.15f;
        case Kind::Road:
            return 0.05f;
        default:
            return 0.0f;
    }
}

// Roads take one of three greys, so that few pairs of a road tile and a hue occur.
uint16_t RoadHue(uint16_t hue) {
    return hue == 0 ? 0 : static_cast<uint16_t>((hue & 0x8000) | (10 + 12 * (hue % 3)));
}

// A hue chosen for one static by chance: `chance` of having one, an eighth of them partial.
uint16_t ChanceHue(uint32_t seed, const PlacedStatic& s, float chance) {
    const uint32_t channel = s.tile * 4u;
    if (Unit(Hash(seed, s.x, s.y, kHuedChance + channel)) >= chance) {
        return 0;
    }
    uint16_t hue =
        static_cast<uint16_t>(1 + Hash(seed, s.x, s.y, kHueChoice + channel) % kHueCount);
    if (Hash(seed, s.x, s.y, kPartialChoice + channel) % 8 == 0) {
        hue |= 0x8000;
    }
    return hue;
}

const StaticTile* SampleTile(uint16_t id) {
    for (const StaticTile& t : StaticTiles()) {
        if (t.id == id) {
            return &t;
        }
    }
    return nullptr;
}

}  // namespace

const std::vector<Hue>& WorldHueTable() {
    static const std::vector<Hue> hues = [] {
        static const Rgb bases[] = {{250, 250, 250}, {200, 30, 30},   {40, 170, 60},
                                    {40, 80, 210},   {235, 200, 50},  {140, 60, 180},
                                    {230, 120, 30},  {50, 180, 190},  {120, 80, 45},
                                    {150, 150, 150}, {220, 110, 150}, {90, 120, 60}};
        const float strength[] = {1.0f, 0.75f, 0.55f, 0.4f};
        std::vector<Hue> table;
        for (int i = 0; i < kHueCount; ++i) {
            Rgb c = bases[i % 12] * strength[i / 12];
            table.push_back(ShadedHue(Pack555(c), "hue " + std::to_string(i + 1)));
        }
        return table;
    }();
    return hues;
}

void WriteHueFile(const std::string& dir) {
    WriteHues(dir + "/hues.mul", WorldHueTable());
}

uint16_t RecolouredTiles::TileFor(uint16_t tile, uint16_t hue) {
    const bool partial = (hue & 0x8000) || PartialHueTile(tile);
    const uint16_t key = static_cast<uint16_t>((hue & 0x7FFF) | (partial ? 0x8000 : 0));
    auto [at, added] = byPair.emplace(uint32_t{tile} << 16 | key, 0);
    if (added) {
        const bool groundLike = tile >= kFirstGroundStatic && tile <= kLastGroundStatic;
        uint16_t& next = groundLike ? nextGroundLike : nextStatic;
        if (next == (groundLike ? kLastGroundStatic + 1 : 0xC000)) {
            throw std::length_error("no tile left for a recoloured tile");
        }
        at->second = next++;
        tiles[at->second] = Pair{tile, key};
    }
    return at->second;
}

uint16_t RecolouredTiles::Recolour(uint16_t color, uint16_t hue) {
    const int r = (color >> 10) & 31, g = (color >> 5) & 31, b = color & 31;
    if ((hue & 0x8000) && (r != g || g != b)) {
        return color;
    }
    const Hue& ramp = WorldHueTable()[(hue & 0x7FFFu) - 1];
    return static_cast<uint16_t>((color & 0x8000) | (ramp.colors[r] & 0x7FFF));
}

std::vector<uint16_t> RecolouredTiles::Recolour(std::vector<uint16_t> pixels, uint16_t hue) {
    for (uint16_t& p : pixels) {
        p = p == 0 ? 0 : Recolour(p, hue);  // 0 is transparent
    }
    return pixels;
}

void HueStatics(uint32_t seed, const House& house, bool variety,
                std::vector<PlacedStatic>& statics) {
    for (PlacedStatic& s : statics) {
        const StaticTile* tile = variety ? nullptr : SampleTile(s.tile);
        if (!tile) {
            s.hue = ChanceHue(seed, s, 1.0f / 6);
        } else if (HouseKind(tile->kind) && house.present) {
            s.hue = HouseHue(seed, house, RoofKind(tile->kind));
        } else {
            s.hue = ChanceHue(seed, s, LoneChance(tile->kind));
            s.hue = tile->kind == Kind::Road ? RoadHue(s.hue) : s.hue;
        }
    }
}

bool PartialHueTile(uint16_t tile) {
    if (tile >= kFirstVarietyStatic && tile < kFirstVarietyStatic + kVarietyStatics) {
        return (tile - kFirstVarietyStatic) % 5 == 0;
    }
    return tile == kTallGrass;
}

}  // namespace writer::world
