#include "loaders/TileDataLoader.h"

#include <cstring>

#include "base/Debug.h"
#include "loaders/ByteReader.h"

cTileDataLoader* pTileDataLoader = nullptr;

namespace {

// Entry sizes of a layout; flags are the first field of every entry.
struct EntrySizes {
    uint64_t flags;
    uint64_t land;
    uint64_t statics;
};

EntrySizes SizesOf(TileDataLayout layout) {
    return layout == TileDataLayout::Newer ? EntrySizes{8, 30, 41} : EntrySizes{4, 26, 37};
}

const uint64_t kGroupHeader = 4;
const uint64_t kLandGroups = 512;

uint64_t GroupedOffset(unsigned int index, uint64_t entrySize) {
    return (index >> 5) * (kGroupHeader + 32 * entrySize) + kGroupHeader + (index & 31) * entrySize;
}

uint64_t LandPartSize(TileDataLayout layout) {
    return kLandGroups * (kGroupHeader + 32 * SizesOf(layout).land);
}

}  // namespace

cTileDataLoader::cTileDataLoader(std::string path) {
    if (!file.Open(path)) {
        std::string message = "Could not load ground tiledata file: " + path;
        VLOG_REASON(message.c_str(), LEVEL_ERROR, file.OpenError());
        return;
    }
    layout = file.Size() >= kNewerTileDataSize ? TileDataLayout::Newer : TileDataLayout::Classic;
}

uint64_t cTileDataLoader::EntryOffset(unsigned int index) {
    return StaticOffset(index, TileDataLayout::Classic);
}

uint64_t cTileDataLoader::StaticOffset(unsigned int index, TileDataLayout layout) {
    return LandPartSize(layout) + GroupedOffset(index, SizesOf(layout).statics);
}

uint64_t cTileDataLoader::LandOffset(unsigned int index, TileDataLayout layout) {
    return GroupedOffset(index, SizesOf(layout).land);
}

int cTileDataLoader::LoadEntry(unsigned int index, TileDataStaticEntry* entry) {
    unsigned int last = layout == TileDataLayout::Newer ? kMaxNewerIndex : kMaxIndex;
    if (index > last || !entry || !file.IsOpen()) {
        return 0;
    }
    const EntrySizes sizes = SizesOf(layout);
    std::vector<uint8_t> raw = file.ReadRecord(static_cast<int64_t>(StaticOffset(index, layout)),
                                               static_cast<int64_t>(sizes.statics));
    if (raw.size() != sizes.statics) {
        return 0;  // the file is too short to hold this entry
    }
    // The low 32 bits of the flags, then the fields that follow the flags.
    uint8_t* out = reinterpret_cast<uint8_t*>(entry);
    memcpy(out, raw.data(), 4);
    memcpy(out + 4, raw.data() + sizes.flags, sizeof(TileDataStaticEntry) - 4);
    return 1;
}

std::vector<uint16_t> cTileDataLoader::LandTextureIds() {
    std::vector<uint16_t> ids(kLandTiles, 0);
    if (!file.IsOpen()) {
        return ids;
    }
    // The whole land part in one read; what lies past the end of the file reads as zeros.
    std::vector<uint8_t> land(LandPartSize(layout), 0);
    file.ReadAt(0, land.data(), land.size());
    const uint64_t flags = SizesOf(layout).flags;
    for (unsigned int i = 0; i < kLandTiles; ++i) {
        ByteReader r(land.data() + LandOffset(i, layout) + flags, 2);
        ids[i] = r.u16le();
    }
    return ids;
}
