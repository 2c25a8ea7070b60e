// Verdata: a fuzzed patch index whose art and gump entries replace those of small
// (empty) art and gump files; every patched id is decoded.

#include <memory>
#include <set>

#include "FuzzUtil.h"
#include "loaders/ArtLoader.h"
#include "loaders/ByteReader.h"
#include "loaders/GumpLoader.h"
#include "loaders/Texture.h"
#include "loaders/VerdataLoader.h"
#include "writer/ArtWriter.h"
#include "writer/GumpWriter.h"
#include "writer/VerdataWriter.h"

namespace {
// Index files that are long enough for every id a patch may name here.
const uint32_t kIds = 0x4000 + 256;

struct IndexFiles {
    std::string artIndex;
    std::string gumpIndex;
};

const IndexFiles& EmptyIndexes() {
    static const IndexFiles files = [] {
        fuzz::Bytes index(kIds * 12, 0xFF);
        return IndexFiles{fuzz::WriteScratch("vd-artidx.mul", index),
                          fuzz::WriteScratch("vd-gumpidx.mul", index)};
    }();
    return files;
}

void Decode(cVerdataLoader& verdata, cArtLoader& art, cGumpLoader& gumps,
            const fuzz::Bytes& table) {
    ByteReader r(table.data(), table.size());
    r.skip(4);
    std::set<std::pair<uint32_t, uint32_t>> seen;
    for (uint32_t i = 0; i < verdata.GetCount() && seen.size() < 64; ++i) {
        uint32_t file = r.u32le();
        uint32_t block = r.u32le();
        r.skip(12);
        if (!seen.insert({file, block % kIds}).second) {
            continue;
        }
        verdata.FindPatch(file, block);
        int id = static_cast<int>(block % kIds);
        if (file == VERDATA_FILE_ART) {
            std::unique_ptr<Texture>(art.LoadArt(id)).reset();
        } else if (file == VERDATA_FILE_GUMP) {
            gumps.CheckGump(id);
            std::unique_ptr<Texture>(gumps.LoadGump(id)).reset();
        }
    }
}
}  // namespace

VARNEL_FUZZ_TARGET(verdata) {
    fuzz::QuietLog();
    fuzz::Bytes table(data, data + size);
    const IndexFiles& indexes = EmptyIndexes();
    cVerdataLoader verdata(fuzz::WriteScratch("verdata.mul", table));
    std::string empty = fuzz::WriteScratch("vd-empty.mul", fuzz::Bytes());
    cArtLoader art(empty, indexes.artIndex);
    cGumpLoader gumps(empty, indexes.gumpIndex);
    pVerdataLoader = &verdata;
    Decode(verdata, art, gumps, table);
    pVerdataLoader = nullptr;
    return 0;
}

VARNEL_FUZZ_SEEDS(verdata) {
    // A table of three patches (a land tile, a static, a gump), then their data.
    fuzz::Bytes land = writer::EncodeLandArt(std::vector<uint16_t>(44 * 44, 0x1234));
    fuzz::Bytes item = writer::EncodeStaticArt(3, 2, {1, 2, 3, 4, 5, 6});
    fuzz::Bytes gump = writer::GumpBytes(writer::SolidGump(3, 2, 0x7FFF));
    writer::VerdataWriter w;
    w.Add(VERDATA_FILE_ART, 5, land);
    w.Add(VERDATA_FILE_ART, 0x4000 + 7, item);
    w.Add(VERDATA_FILE_GUMP, 9, gump, writer::GumpExtra(3, 2));
    return {w.Bytes()};
}
