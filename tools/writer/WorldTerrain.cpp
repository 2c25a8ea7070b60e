/*
 * Computes heights, ground, roads and houses from the seed and cell coordinates alone and keeps
 * nothing between calls, so neighbouring blocks agree where they meet. RawAt layers noise into the
 * bare terrain, HouseOf samples it to accept or reject one house per district, and Block combines
 * both into the ground, road, altitude and tile of its 64 cells. Coordinates must not be negative,
 * because the divisions that find districts and roads round towards zero.
 */
#include "writer/WorldTerrain.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "writer/WorldNoise.h"

namespace writer::world {

namespace {
// Noise channels: each field of the world has its own.
enum : uint32_t {
    // Fbm adds 101 to the seed per octave, so these small offsets do not land on another field's
    // octaves.
    kContinent = 1,
    kPlains,
    kHills,
    kMountains,
    kForest,
    kDirt,
    kRoadsX,
    kRoadsY,
    kHouses,
    kJitter,
    kVariant,
};

constexpr int kRoadSpacing = 128;
constexpr float kTerrace = 14.0f;
}  // namespace

int House::Distance(int x, int y) const {
    // Column x1 + 1 and row y1 + 1 hold the far walls and count as 0. With x1 = 14, x = 17 is 2
    // away; on a diagonal the longer side counts.
    int dx = x < x0 ? x0 - x : (x > x1 + 1 ? x - x1 - 1 : 0);
    int dy = y < y0 ? y0 - y : (y > y1 + 1 ? y - y1 - 1 : 0);
    return std::max(dx, dy);
}

Terrain::Raw Terrain::RawAt(int x, int y) const {
    float inland = (Fbm(seed + kContinent, x / 320.0f, y / 320.0f, 4) - 0.47f) * 200.0f;
    if (inland < 0) {
        return Raw{inland, inland, 0};
    }
    float plains = SmoothStep(0.4f, 0.6f, Fbm(seed + kPlains, x / 200.0f, y / 200.0f, 2));
    // Rolling hills: the smooth step sharpens the noise into slopes steep enough to be lit.
    float hillAmp = 50.0f * (1.0f - 0.6f * plains) * SmoothStep(0, 15, inland);
    float hills = SmoothStep(0.3f, 0.7f, Fbm(seed + kHills, x / 26.0f, y / 26.0f, 4)) * hillAmp;
    float mountain = SmoothStep(0.58f, 0.74f, Fbm(seed + kMountains, x / 110.0f, y / 110.0f, 3)) *
                     SmoothStep(8, 25, inland);
    // Terraces: shelves that rise slowly, then a cliff of about kTerrace units.
    float m = mountain * 70.0f;
    // For example m = 33 gives 28 + 5 * 0.12 = 28.6; the shelf ends near 29.7 and jumps to 42 when
    // m reaches 42.
    float terraced = std::floor(m / kTerrace) * kTerrace + std::fmod(m, kTerrace) * 0.12f;
    float height = std::min(inland, 30.0f) * 0.3f + hills + terraced;
    return Raw{height, inland, mountain};
}

House Terrain::HouseOf(int dx, int dy) const {
    House h;
    uint32_t r = Hash(seed, dx, dy, kHouses);
    if (Unit(r) >= 0.5f) {
        return h;
    }
    int w = 5 + static_cast<int>((r >> 4) % 4), d = 4 + static_cast<int>((r >> 7) % 4);
    // House and far walls stay within offsets 4 to 28 of the district, or 1 to 31 with the
    // levelled rim. Block asks for a single house, so a district must be at least 32 cells wide to
    // hold the whole plot.
    h.x0 = dx * kDistrict + 4 + static_cast<int>((r >> 10) % static_cast<uint32_t>(25 - w));
    h.y0 = dy * kDistrict + 4 + static_cast<int>((r >> 15) % static_cast<uint32_t>(25 - d));
    h.x1 = h.x0 + w - 1;
    h.y1 = h.y0 + d - 1;
    h.storeys = 1 + static_cast<int>((r >> 20) % 2);
    // The range w - 2 keeps the door off both end cells of the wall.
    h.doorX = h.x0 + 1 + static_cast<int>((r >> 22) % static_cast<uint32_t>(w - 2));
    float lo = 1e9f, hi = -1e9f;
    const int xs[] = {h.x0 - 1, h.x1 + 2, (h.x0 + h.x1) / 2},
              ys[] = {h.y0 - 1, h.y1 + 2, (h.y0 + h.y1) / 2};
    for (int sx : xs) {
        for (int sy : ys) {
            Raw raw = RawAt(sx, sy);
            if (raw.inland < 10 || raw.mountain > 0.02f) {
                return House{};
            }
            lo = std::min(lo, raw.height);
            hi = std::max(hi, raw.height);
        }
    }
    if (hi - lo > 12) {
        return House{};
    }
    // Taking the highest sample means the plot is filled up to the floor at the sampled points,
    // apart from rounding, and not dug out.
    h.floorZ = static_cast<int>(std::lround(hi));
    h.present = true;
    return h;
}

bool Terrain::IsRoad(int x, int y, const Raw& raw) const {
    if (raw.inland < 4 || raw.mountain > 0.1f) {
        return false;
    }
    auto near = [&](int along, int across, uint32_t channel) {
        int k = across / kRoadSpacing;
        // The wiggle stays within 24 of the middle, so a road keeps to its own band of 128 cells.
        // A centre of 64.3 covers cells 63 and 64.
        float wiggle = (Fbm(seed + channel, along / 90.0f, k * 3.7f, 2) - 0.5f) * 48.0f;
        float centre = k * kRoadSpacing + kRoadSpacing / 2 + wiggle;
        return std::fabs(across + 0.5f - centre) <= 1.0f;
    };
    return near(x, y, kRoadsX) || near(y, x, kRoadsY);
}

float Terrain::Forest(int x, int y) const {
    return Fbm(seed + kForest, x / 60.0f, y / 60.0f, 3);
}

int Terrain::LevelledZ(int x, int y, float raw, const House& house) const {
    float z = raw;
    if (house.present) {
        int d = house.Distance(x, y);
        if (d <= 3) {
            // t is 1, 0.75, 0.5 and 0.25 for d = 0 to 3: raw 20 with a floor at 28 becomes 24 at d
            // = 2.
            float t = 1.0f - d / 4.0f;  // houses stand on a levelled plot with a sloped rim
            z = raw + (house.floorZ - raw) * t;
        }
    }
    // The upper bound also makes the value fit the int8_t that Block stores.
    return std::clamp(static_cast<int>(std::lround(z)), 0, 110);
}

Ground Terrain::GroundAt(int x, int y, const Raw& raw, float steepness) const {
    // Shifts the noise thresholds by up to 0.06, and the shore's by 1.2, so borders are ragged.
    // The first match wins: a steep shore is sand, not rock.
    float jitter = (Unit(Hash(seed, x, y, kJitter)) - 0.5f) * 0.12f;
    if (raw.inland < 5 + jitter * 20) {
        return Ground::Sand;
    }
    if (steepness > 5 || raw.mountain > 0.35f + jitter) {
        return Ground::Rock;
    }
    if (Forest(x, y) > 0.56f + jitter) {
        return Ground::Forest;
    }
    if (Fbm(seed + kDirt, x / 24.0f, y / 24.0f, 2) > 0.66f + jitter) {
        return Ground::Dirt;
    }
    return Ground::Grass;
}

BlockCells Terrain::Block(int bx, int by) const {
    BlockCells out;
    out.house = HouseOf(bx * 8 / kDistrict, by * 8 / kDistrict);
    // One row and column more than the block, because steepness compares each cell with its
    // neighbours at x + 1 and y + 1.
    Raw raw[9][9];
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 9; ++x) {
            raw[y][x] = RawAt(bx * 8 + x, by * 8 + y);
        }
    }
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            int wx = bx * 8 + x, wy = by * 8 + y;
            const Raw& r = raw[y][x];
            Cell& c = out.cells[y][x];
            uint32_t pick = Hash(seed, wx, wy, kVariant);
            if (r.inland < 0) {
                c.ground = Ground::Water;
                c.z = kWaterZ;
            } else {
                float steep = std::max({std::fabs(raw[y][x + 1].height - r.height),
                                        std::fabs(raw[y + 1][x].height - r.height),
                                        std::fabs(raw[y + 1][x + 1].height - r.height)});
                c.ground = GroundAt(wx, wy, r, steep);
                bool clear = !out.house.present || out.house.Distance(wx, wy) > 1;
                c.road = clear && IsRoad(wx, wy, r);
                if (c.road) {
                    c.ground = Ground::Dirt;
                }
                c.z = static_cast<int8_t>(LevelledZ(wx, wy, r.height, out.house));
            }
            // Must follow the road test, which may have changed the ground to dirt.
            c.tile = LandTileFor(c.ground, pick);
        }
    }
    return out;
}

}  // namespace writer::world
