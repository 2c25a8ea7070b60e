// The diff files of older clients: five fuzzed files (land list and blocks, statics list,
// index and records) laid over a small map, and the blocks their lists name read through
// the map source.

#include <string>

#include "FuzzUtil.h"
#include "FuzzWorld.h"
#include "loaders/ByteReader.h"
#include "loaders/MapDiffs.h"
#include "loaders/UOMap.h"
#include "writer/MapDiffWriter.h"

namespace {
const int kBlocksHigh = 512;  // the map below: 768 x 512 blocks

// Up to 64 blocks a list names, where they lie in the facet or not.
void AddListed(const fuzz::Bytes& list, std::vector<fuzz::BlockXY>& blocks) {
    ByteReader r(list.data(), list.size());
    for (int i = 0; i < 64 && r.has(4); ++i) {
        uint32_t number = r.u32le();
        blocks.push_back(
            {static_cast<int>(number / kBlocksHigh), static_cast<int>(number % kBlocksHigh)});
    }
}
}  // namespace

VARNEL_FUZZ_TARGET(diffs) {
    fuzz::QuietLog();
    std::vector<fuzz::Bytes> parts = fuzz::Split(data, size, 5);
    MapDiffPaths paths = MapDiffPathsFor(fuzz::ScratchDir() + "/", 0);
    fuzz::WriteScratch("mapdifl0.mul", parts[0]);
    fuzz::WriteScratch("mapdif0.mul", parts[1]);
    fuzz::WriteScratch("stadifl0.mul", parts[2]);
    fuzz::WriteScratch("stadifi0.mul", parts[3]);
    fuzz::WriteScratch("stadif0.mul", parts[4]);
    static const std::vector<fuzz::Bytes> world = fuzz::SeedMapParts();
    fuzz::MapFiles files = fuzz::WriteMapFiles(world[0], world[1], world[2]);
    UOMapLoader loader(files.map.c_str(), files.statics.c_str(), files.index.c_str(), Facet{0});
    loader.OpenDiffs(paths);
    std::vector<fuzz::BlockXY> blocks = fuzz::BlocksToRead(world[1]);
    AddListed(parts[0], blocks);
    AddListed(parts[2], blocks);
    fuzz::ReadBlocks(loader, blocks);
    return 0;
}

// Land and statics of the seed world's blocks patched, a block patched twice, a block's
// statics emptied, and entries of every damaged kind.
VARNEL_FUZZ_SEEDS(diffs) {
    writer::MapWriter patched(0);
    patched.FillBlock(0, 1, 9, 15);
    patched.AddStatic(2, 9, 5, 3, 0x21);
    patched.AddStatic(3, 10, 0, 4);
    writer::MapDiffWriter diffs;
    diffs.CopyBlock(patched, 0, 1);
    diffs.CopyBlock(patched, 0, 0);   // emptied
    diffs.CopyBlock(patched, 0, 1);   // again: the later entry wins
    diffs.AddStatics(768 * 512, {});  // outside the facet
    diffs.AddRawStatics(3, 0xFFFFFFFF, 7);
    diffs.AddRawStatics(3, 0, 13);
    diffs.AddRawStatics(2, 7, 0x7FFFFFF9);
    writer::MapDiffFiles f = diffs.Files();
    return {fuzz::Join({f.landList, f.land, f.staticsList, f.staticsIndex, f.statics})};
}
