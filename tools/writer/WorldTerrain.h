#pragma once

#include <cstdint>

#include "writer/WorldTiles.h"

// The sample world's land: a height field of coast, plains, rolling hills and terraced
// mountains with cliffs; roads; and the plots of houses. Every value is a function of the
// seed and the world cell alone.
namespace writer::world {

// Altitude of water cells.
constexpr int kWaterZ = -5;
// Houses are placed one per district of 32 x 32 cells at most (a district holds 4 x 4
// blocks, so a block lies in exactly one).
constexpr int kDistrict = 32;

struct House {
    bool present = false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // rooms: cells x0..x1, y0..y1
    int floorZ = 0;
    int storeys = 1;
    int doorX = 0;  // the door is in the south wall, at cell (doorX, y1 + 1)

    // Rooms plus the row and column that carry the south and east walls.
    bool Covers(int x, int y) const {
        return present && x >= x0 && x <= x1 + 1 && y >= y0 && y <= y1 + 1;
    }
    // Chebyshev distance from the covered area (0 inside it).
    int Distance(int x, int y) const;
};

struct Cell {
    uint16_t tile = 0;
    int8_t z = 0;
    Ground ground = Ground::Grass;
    bool road = false;
};

struct BlockCells {
    Cell cells[8][8];  // [y][x]
    House house;       // the house of the block's district, if any
};

class Terrain {
public:
    explicit Terrain(uint32_t worldSeed) : seed(worldSeed) {}

    // Altitude before houses are levelled, and how far inland the cell lies (negative at
    // sea, in altitude-like units).
    struct Raw {
        float height;
        float inland;
        float mountain;  // 0 in the lowlands, up to 1 in the mountains
    };
    Raw RawAt(int x, int y) const;

    House HouseOf(int districtX, int districtY) const;
    bool IsRoad(int x, int y, const Raw& raw) const;
    // Forest density 0..1 (trees grow where it is above about 0.55).
    float Forest(int x, int y) const;

    BlockCells Block(int bx, int by) const;

private:
    int LevelledZ(int x, int y, float raw, const House& house) const;
    Ground GroundAt(int x, int y, const Raw& raw, float steepness) const;

    uint32_t seed;
};

}  // namespace writer::world
