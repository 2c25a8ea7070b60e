#include "loaders/TileDataLoader.h"

#include <cstring>

#include "Debug.h"

cTileDataLoader* pTileDataLoader = nullptr;

namespace {
// The land part: 512 groups of a 4-byte header and 32 entries of 26 bytes.
const uint64_t kLandPartSize = 512 * (4 + 32 * 26);
const uint64_t kStaticGroupSize = 4 + 32 * sizeof(TileDataStaticEntry);
}  // namespace

cTileDataLoader::cTileDataLoader(std::string path) {
    if (!file.Open(path)) {
        std::string message = "Could not load ground tiledata file: " + path;
        VLOG(message.c_str(), LEVEL_ERROR);
    }
}

uint64_t cTileDataLoader::EntryOffset(unsigned int index) {
    return kLandPartSize + (index >> 5) * kStaticGroupSize + 4 +
           (index & 31) * sizeof(TileDataStaticEntry);
}

int cTileDataLoader::LoadEntry(unsigned int index, TileDataStaticEntry* entry) {
    if (index > kMaxIndex || !entry || !file.IsOpen()) {
        return 0;
    }
    std::vector<uint8_t> raw =
        file.ReadRecord(static_cast<int64_t>(EntryOffset(index)), sizeof(TileDataStaticEntry));
    if (raw.size() != sizeof(TileDataStaticEntry)) {
        return 0;  // the file is too short to hold this entry
    }
    memcpy(entry, raw.data(), raw.size());
    return 1;
}
