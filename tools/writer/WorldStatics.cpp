/*
 * Walks the 64 cells of a block row by row and picks one case for each: a piece of the house, a
 * road tile, at most one piece of nature, or nothing. Nature and road tiles follow from the seed
 * and the world cell, and house parts from the House's bounds, so a house that spans several
 * blocks fits together without the blocks sharing state. Results are appended to the caller's
 * vector, which is not cleared.
 */
#include "writer/WorldStatics.h"

#include "writer/WorldNoise.h"

namespace writer::world {

namespace {

// Starts above the channels of the terrain code, so that with the same seed a cell's rolls here do
// not repeat the terrain's.
enum : uint32_t { kPlacement = 40, kChoice, kHouseParts };

void Add(std::vector<PlacedStatic>& out, int x, int y, int z, Kind kind, uint32_t pick) {
    out.push_back(PlacedStatic{x, y, z, StaticTileFor(kind, pick).id});
}

// Vegetation and rocks of an open cell, by ground kind and forest density.
void PlaceNature(const Terrain& terrain, uint32_t seed, int x, int y, const Cell& cell,
                 std::vector<PlacedStatic>& out) {
    float roll = Unit(Hash(seed, x, y, kPlacement));
    uint32_t pick = Hash(seed, x, y, kChoice);
    float forest = terrain.Forest(x, y);
    float trees = forest > 0.56f ? 0.12f + (forest - 0.56f) * 1.5f : 0.015f;
    float rocks =
        cell.ground == Ground::Rock ? 0.14f : (cell.ground == Ground::Sand ? 0.03f : 0.012f);
    float bushes = forest > 0.5f ? 0.07f : 0.035f;
    float flowers = cell.ground == Ground::Grass ? 0.05f : 0.0f;
    if (cell.ground == Ground::Rock || cell.ground == Ground::Sand) {
        trees = bushes = 0.005f;
    }
    // One roll pays for each chance in turn, so a cell gets one thing at most. On forest ground
    // with forest = 0.66, trees is 0.27: a roll of 0.30 leaves 0.03, then 0.018 after rocks, and
    // falls below 0 at bushes.
    if ((roll -= trees) < 0) {
        Add(out, x, y, cell.z, (pick >> 8) % 3 == 0 ? Kind::Conifer : Kind::Tree, pick);
    } else if ((roll -= rocks) < 0) {
        Add(out, x, y, cell.z, Kind::Rock, pick);
    } else if ((roll -= bushes) < 0) {
        Add(out, x, y, cell.z, Kind::Bush, pick);
    } else if ((roll -= flowers) < 0) {
        Add(out, x, y, cell.z, Kind::Flowers, pick);
    }
}

// Wall pieces of a house cell for one storey at altitude z.
void PlaceWalls(const House& h, int x, int y, int z, int storey, std::vector<PlacedStatic>& out) {
    bool insideX = x >= h.x0 && x <= h.x1, insideY = y >= h.y0 && y <= h.y1;
    bool window = storey > 0 || (x + y) % 3 == 1;
    if (insideX && y == h.y0) {
        Add(out, x, y, z, window ? Kind::WindowNorth : Kind::WallNorth, 0);
    }
    // Wall art stands on a cell's north or west edge, so the south wall is the north edge of the
    // row past y1. The east wall likewise uses column x1 + 1.
    if (insideX && y == h.y1 + 1) {
        Kind k = storey == 0 && x == h.doorX ? Kind::DoorNorth
                                             : (window ? Kind::WindowNorth : Kind::WallNorth);
        Add(out, x, y, z, k, 0);
    }
    if (insideY && (x == h.x0 || x == h.x1 + 1)) {
        Add(out, x, y, z, window ? Kind::WindowWest : Kind::WallWest, 0);
    }
    // Neither wall test matches this cell, so the post alone closes the corner.
    if (x == h.x1 + 1 && y == h.y1 + 1) {
        Add(out, x, y, z, Kind::Post, 0);
    }
}

// Gable roof with its ridge along x, over the rooms.
void PlaceRoof(const House& h, int x, int y, std::vector<PlacedStatic>& out) {
    int top = h.floorZ + h.storeys * kStoreyHeight;
    int fromNorth = y - h.y0, fromSouth = h.y1 - y;
    // Rows rise by kRoofStep from the nearer eave. Five rows give north, north, ridge, south,
    // south at 0, 1, 2, 1, 0 steps; with an even depth there is no ridge and the two slopes meet.
    if (fromNorth < fromSouth) {
        Add(out, x, y, top + fromNorth * kRoofStep, Kind::RoofNorth, 0);
    } else if (fromNorth > fromSouth) {
        Add(out, x, y, top + fromSouth * kRoofStep, Kind::RoofSouth, 0);
    } else {
        Add(out, x, y, top + fromNorth * kRoofStep, Kind::RoofRidge, 0);
    }
}

void PlaceHouse(const House& h, int x, int y, std::vector<PlacedStatic>& out) {
    bool room = x >= h.x0 && x <= h.x1 && y >= h.y0 && y <= h.y1;
    if (room) {
        Add(out, x, y, h.floorZ, Kind::Floor, 0);
    }
    for (int s = 0; s < h.storeys; ++s) {
        PlaceWalls(h, x, y, h.floorZ + s * kStoreyHeight, s, out);
    }
    if (room) {
        PlaceRoof(h, x, y, out);
    }
}

}  // namespace

void PlaceStatics(const Terrain& terrain, uint32_t seed, int bx, int by, const BlockCells& cells,
                  std::vector<PlacedStatic>& out) {
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            int wx = bx * 8 + x, wy = by * 8 + y;
            const Cell& cell = cells.cells[y][x];
            if (cells.house.Covers(wx, wy)) {
                PlaceHouse(cells.house, wx, wy, out);
            } else if (cell.road) {
                Add(out, wx, wy, cell.z, Kind::Road, Hash(seed, wx, wy, kChoice));
            } else if (cell.ground != Ground::Water &&
                       (!cells.house.present || cells.house.Distance(wx, wy) > 1)) {
                PlaceNature(terrain, seed, wx, wy, cell, out);
            }
        }
    }
}

}  // namespace writer::world
