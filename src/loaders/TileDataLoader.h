#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "loaders/MulFile.h"

// Tile data of one static tile, 37 bytes as stored in the older tiledata.mul.
#pragma pack(push, 1)
struct TileDataStaticEntry {
    uint32_t flags;
    uint8_t unknown1[12];
    uint8_t height;  // in altitude units
    uint8_t unknown2[20];
};
#pragma pack(pop)
static_assert(sizeof(TileDataStaticEntry) == 37, "static tile data entries are 37 bytes");

// The two layouts of tiledata.mul. Both hold 512 land groups and then static groups; each
// group is a 4-byte header and 32 entries.
// - Classic: land entries of 26 bytes (u32 flags, u16 texture id, 20-byte name); static
//   entries of 37 bytes (TileDataStaticEntry); 0xC000 statics.
// - Newer (any file of at least kNewerTileDataSize bytes): land entries of 30 bytes (u64
//   flags, u16 texture id, 20-byte name); static entries of 41 bytes (u64 flags, then the
//   rest of the 37-byte entry, so the height is at +20); 0x10000 statics.
// The program tests only the low 32 bits of the flags.
enum class TileDataLayout { Classic, Newer };

const uint64_t kNewerTileDataSize = 3188736;

// Reads tile data from tiledata.mul: static entries on request, and the land entries'
// texture ids.
class cTileDataLoader {
public:
    explicit cTileDataLoader(std::string path);

    // Reads the entry of static tile `index` (0..0xBFFF; 0..0xFFFF in the newer layout);
    // 1 if read, 0 if not (the entry is then left as it was, also when the file is too
    // short to hold it). Newer entries are handed out in the 37-byte form, flags cut to
    // their low 32 bits.
    int LoadEntry(unsigned int index, TileDataStaticEntry* entry);

    // The texture ids of the land tiles 0..0x3FFF, from their land entries; 0 (none) for
    // entries the file does not hold, and for every tile without a file.
    std::vector<uint16_t> LandTextureIds();

    TileDataLayout Layout() const { return layout; }

    // Byte offset of static tile `index` in a classic file.
    static uint64_t EntryOffset(unsigned int index);
    // Byte offsets of static tile and land tile `index` in a file of the given layout.
    static uint64_t StaticOffset(unsigned int index, TileDataLayout layout);
    static uint64_t LandOffset(unsigned int index, TileDataLayout layout);

    static const unsigned int kMaxIndex = 0xBFFF;
    static const unsigned int kMaxNewerIndex = 0xFFFF;
    static const unsigned int kLandTiles = 0x4000;

private:
    MulFile file;
    TileDataLayout layout = TileDataLayout::Classic;
};

extern cTileDataLoader* pTileDataLoader;
