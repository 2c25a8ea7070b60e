#pragma once

#include <cstdint>
#include <string>

#include "loaders/MulFile.h"

// Tile data of one static tile, 37 bytes as stored in tiledata.mul.
#pragma pack(push, 1)
struct TileDataStaticEntry {
    uint32_t flags;
    uint8_t unknown1[12];
    uint8_t height;  // in altitude units
    uint8_t unknown2[20];
};
#pragma pack(pop)
static_assert(sizeof(TileDataStaticEntry) == 37, "static tile data entries are 37 bytes");

// Reads static tile data from tiledata.mul. The land part (512 groups of 32 entries of 26
// bytes after a 4-byte header) is skipped; the static part holds groups of a 4-byte header
// and 32 entries of 37 bytes.
class cTileDataLoader {
public:
    explicit cTileDataLoader(std::string path);

    // Reads the entry of static tile `index` (0..0xBFFF); 1 if read, 0 if not (the entry is
    // then left as it was, also when the file is too short to hold it).
    int LoadEntry(unsigned int index, TileDataStaticEntry* entry);

    // Byte offset of static tile `index` in the file.
    static uint64_t EntryOffset(unsigned int index);

    static const unsigned int kMaxIndex = 0xBFFF;

private:
    MulFile file;
};

extern cTileDataLoader* pTileDataLoader;
