#pragma once

#include <cstdint>

#pragma pack(push, 1)
// One land cell of a map block: tile id (land art id and ground texture id) and altitude.
struct MulCell {
    uint16_t tileid;
    int8_t z;
};

// The 64 cells of a block, 8 rows of 8: cell (x, y) is cells[y * 8 + x].
struct MulBlock {
    MulCell cells[64];
};

// One static as handed to callers. The object id names it within its block: its index
// among the block's file records, or the id a patch store gave an added static.
struct staticinfo {
    uint16_t tileid;
    uint8_t x;
    uint8_t y;
    int8_t z;
    uint16_t hue;
    uint32_t obj_id;
};
#pragma pack(pop)

static_assert(sizeof(MulCell) == 3, "map cells are 3 bytes");
static_assert(sizeof(MulBlock) == 192, "map blocks hold 192 bytes of cells");
static_assert(sizeof(staticinfo) == 11, "staticinfo is packed");
