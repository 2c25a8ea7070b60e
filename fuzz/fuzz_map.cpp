// The map and statics source: a fuzzed map, statics index and statics file, read block
// by block.

#include <string>

#include "FuzzUtil.h"
#include "FuzzWorld.h"
#include "loaders/UOMap.h"

VARNEL_FUZZ_TARGET(map) {
    fuzz::QuietLog();
    std::vector<fuzz::Bytes> parts = fuzz::Split(data, size, 3);
    fuzz::MapFiles files = fuzz::WriteMapFiles(parts[0], parts[1], parts[2]);
    UOMapLoader loader(files.map.c_str(), files.statics.c_str(), files.index.c_str(), 0);
    fuzz::ReadBlocks(loader, fuzz::BlocksToRead(parts[1]));
    return 0;
}

VARNEL_FUZZ_SEEDS(map) {
    return {fuzz::Join(fuzz::SeedMapParts())};
}
