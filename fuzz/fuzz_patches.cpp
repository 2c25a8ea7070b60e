// Local static patches: a fuzzed patch file is loaded into the store of a map source
// with a fuzzed statics index and statics file; the blocks the patches name are merged,
// and the store is saved and loaded once more.

#include "FuzzUtil.h"
#include "FuzzWorld.h"
#include "loaders/ByteReader.h"
#include "loaders/LocalMapPatches.h"
#include "loaders/UOMap.h"
#include "writer/PatchFileWriter.h"

namespace {
// The blocks named by the first records of the patch file (at the offset its header
// gives), and those the map target reads.
std::vector<fuzz::BlockXY> PatchedBlocks(const fuzz::Bytes& patchFile, const fuzz::Bytes& index) {
    std::vector<fuzz::BlockXY> blocks = fuzz::BlocksToRead(index);
    ByteReader header(patchFile.data(), patchFile.size());
    header.skip(8);
    uint32_t offset = header.u32le();
    for (int i = 0; i < 64; ++i) {
        ByteReader record(patchFile.data(), patchFile.size());
        if (!record.seek(offset + 15ull * i + 9) || !record.has(4)) {
            break;
        }
        int bx = record.u16le();
        int by = record.u16le();
        blocks.push_back({bx, by});
    }
    return blocks;
}
}  // namespace

VARNEL_FUZZ_TARGET(patches) {
    fuzz::QuietLog();
    std::vector<fuzz::Bytes> parts = fuzz::Split(data, size, 3);
    std::string patchPath = fuzz::WriteScratch("patches.cp", parts[0]);
    fuzz::MapFiles files = fuzz::WriteMapFiles(fuzz::Bytes(), parts[1], parts[2]);
    UOMapLoader loader(files.map.c_str(), files.statics.c_str(), files.index.c_str(), 0);
    LocalMapPatches* store = new LocalMapPatches();
    loader.SetPatches(store);
    for (int round = 0; round < 2; ++round) {
        if (!loader.Load(patchPath.c_str())) {
            return 0;
        }
        for (const fuzz::BlockXY& b : PatchedBlocks(parts[0], parts[1])) {
            int count = 0;
            delete[] loader.LoadStatics(b.x, b.y, count);
        }
        loader.AddObject(9, 17, 5, 3);
        loader.DelObject(0, 0, 0);
        loader.DelObject(1, 2, 1000);
        loader.Save(patchPath.c_str());
    }
    return 0;
}

VARNEL_FUZZ_SEEDS(patches) {
    std::vector<fuzz::Bytes> world = fuzz::SeedMapParts();
    writer::PatchFile file;
    StaticPatch add{};
    add.kind = PATCH_KIND_ADD;
    add.objectid = 100;
    add.tileid = 7;
    add.x = 3;
    add.y = 4;
    add.blockx = 0;
    add.blocky = 1;
    add.z = 12;
    StaticPatch remove{};
    remove.kind = PATCH_KIND_REMOVE;
    remove.objectid = 0;
    remove.blockx = 0;
    remove.blocky = 0;
    file.records = {add, remove, add};
    file.records[2].blocky = 3;
    file.records[2].objectid = 101;
    return {fuzz::Join({file.Bytes(), world[1], world[2]})};
}
