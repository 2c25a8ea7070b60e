#pragma once

#include <cstdint>

class MapLoader;

// The checksum of block (bx, by) as `map` gives it, diffs and local patches laid over: its
// 64 cells (tile and altitude) and its statics (tile, cell, altitude, hue) in their order.
// What a static's object id is does not count: it does not change the picture.
uint64_t BlockChecksum(MapLoader& map, int bx, int by);
