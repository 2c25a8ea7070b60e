// Tile data: fuzzed static entries (the land part of the file is left empty), read by
// index, including indices past the end of the file and past the last valid one; then the
// same bytes as the end of a file of the newer layout, whose last statics they become.

#include <algorithm>

#include "FuzzUtil.h"
#include "FuzzWorld.h"
#include "loaders/TileDataLoader.h"

namespace {

void ReadEntries(cTileDataLoader& loader, unsigned int first, unsigned int count) {
    for (unsigned int i = first; i < first + count; ++i) {
        TileDataStaticEntry entry;
        loader.LoadEntry(i, &entry);
    }
}

}  // namespace

VARNEL_FUZZ_TARGET(tiledata) {
    fuzz::QuietLog();
    fuzz::Bytes statics(data, data + size);
    cTileDataLoader loader(fuzz::WriteTileDataStatics(statics));
    ReadEntries(loader, 0, std::min<unsigned int>(static_cast<unsigned int>(size / 37 + 2), 4096));
    TileDataStaticEntry entry;
    loader.LoadEntry(cTileDataLoader::kMaxIndex, &entry);
    loader.LoadEntry(cTileDataLoader::kMaxIndex + 1, &entry);
    loader.LoadEntry(0, nullptr);
    loader.LandTextureIds();

    uint64_t end = kNewerTileDataSize;
    cTileDataLoader newer(
        fuzz::WriteScratchAt("tiledata-newer.mul", end - std::min<uint64_t>(end, size), statics));
    ReadEntries(newer, cTileDataLoader::kMaxNewerIndex - 4094, 4096);
    newer.LandTextureIds();
    return 0;
}

VARNEL_FUZZ_SEEDS(tiledata) {
    return {fuzz::SeedTileDataStatics()};
}
