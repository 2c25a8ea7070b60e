// Tile data: fuzzed static entries (the land part of the file is left empty), read by
// index, including indices past the end of the file and past the last valid one.

#include "FuzzUtil.h"
#include "FuzzWorld.h"
#include "loaders/TileDataLoader.h"

VARNEL_FUZZ_TARGET(tiledata) {
    fuzz::QuietLog();
    fuzz::Bytes statics(data, data + size);
    cTileDataLoader loader(fuzz::WriteTileDataStatics(statics));
    unsigned int entries = static_cast<unsigned int>(size / 37 + 2);
    for (unsigned int i = 0; i < entries && i < 4096; ++i) {
        TileDataStaticEntry entry;
        loader.LoadEntry(i, &entry);
    }
    TileDataStaticEntry entry;
    loader.LoadEntry(cTileDataLoader::kMaxIndex, &entry);
    loader.LoadEntry(cTileDataLoader::kMaxIndex + 1, &entry);
    loader.LoadEntry(0, nullptr);
    return 0;
}

VARNEL_FUZZ_SEEDS(tiledata) {
    return {fuzz::SeedTileDataStatics()};
}
