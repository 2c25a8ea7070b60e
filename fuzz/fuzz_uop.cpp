// Containers: a fuzzed .uop file walked as a container (header, table chain, entries, every
// entry read and inflated), then read as a map, an art and a gump container.

#include <algorithm>
#include <memory>

#include "FuzzUtil.h"
#include "loaders/ArtLoader.h"
#include "loaders/GumpLoader.h"
#include "loaders/MapContainer.h"
#include "loaders/Texture.h"
#include "loaders/UopFile.h"
#include "writer/ArtWriter.h"
#include "writer/ByteWriter.h"
#include "writer/GumpWriter.h"
#include "writer/UopWriter.h"

namespace {
const size_t kMaxEntriesRead = 64;

void ReadEntries(const std::string& path) {
    UopFile file;
    if (!file.Open(path)) {
        return;
    }
    std::vector<uint64_t> hashes = file.Hashes();
    std::sort(hashes.begin(), hashes.end());
    hashes.resize(std::min(hashes.size(), kMaxEntriesRead));
    std::vector<uint8_t> payload;
    for (uint64_t hash : hashes) {
        file.Read(*file.Find(hash), "entry", payload);
    }
}

void ReadMap(const std::string& path) {
    MapContainer map;
    if (!map.Open(path, 0)) {
        return;
    }
    MulBlock block;
    uint64_t held = map.HeldBlocks();
    for (uint32_t n : {0u, 1u, 4095u, 4096u, 8191u, 8192u}) {
        map.ReadBlock(n, &block);
    }
    if (held > 0) {
        map.ReadBlock(static_cast<uint32_t>(held - 1), &block);
    }
}

void ReadImages(const std::string& path) {
    cArtLoader art(ContainerPath{path, "art.mul"});
    for (int id : {0, 1, 0x4000, 0x4001}) {
        std::unique_ptr<Texture>(art.LoadArt(id)).reset();
    }
    cGumpLoader gumps(ContainerPath{path, "gumpart.mul"});
    for (int id : {0, 1}) {
        std::unique_ptr<Texture>(gumps.LoadGump(id)).reset();
    }
}

fuzz::Bytes Written(const writer::UopWriter& w) {
    std::string path = fuzz::ScratchDir() + "/seed.uop";
    w.Write(path);
    return fuzz::ReadBytes(path);
}

std::vector<uint8_t> MapBlocks(int count, uint16_t tile) {
    writer::ByteWriter w;
    for (int b = 0; b < count; ++b) {
        w.u32(0);
        for (int c = 0; c < 64; ++c) {
            w.u16(static_cast<uint16_t>(tile + (b == 0 ? c : 0))).i8(static_cast<int8_t>(c));
        }
    }
    return w.bytes;
}
}  // namespace

VARNEL_FUZZ_TARGET(uop) {
    fuzz::QuietLog();
    std::string path = fuzz::WriteScratch("test.uop", data, size);
    ReadEntries(path);
    ReadMap(path);
    ReadImages(path);
    return 0;
}

VARNEL_FUZZ_SEEDS(uop) {
    std::vector<fuzz::Bytes> seeds;
    // A map: a short stored entry, then a full compressed one, one table each.
    writer::UopWriter map(1);
    map.Add("build/map0legacymul/00000000.dat", MapBlocks(3, 0x10), false);
    map.Add("build/map0legacymul/00000001.dat", MapBlocks(4096, 0x20), true);
    seeds.push_back(Written(map));
    // Art: a compressed land tile and a stored static image, behind entry headers.
    writer::UopWriter art(3, 4);
    art.SetHeaderLength(4);
    std::vector<uint16_t> land(44 * 44);
    for (size_t i = 0; i < land.size(); ++i) {
        land[i] = static_cast<uint16_t>(i * 37);
    }
    art.Add("build/artlegacymul/00000000.tga", writer::EncodeLandArt(land), true);
    art.Add("build/artlegacymul/00016384.tga", writer::EncodeStaticArt(3, 2, {1, 0, 2, 3, 4, 0}),
            false);
    seeds.push_back(Written(art));
    // Gumps, stored and compressed.
    writer::UopWriter gumps(2);
    for (int id = 0; id < 2; ++id) {
        writer::ByteWriter payload;
        payload.i32(5).i32(3).raw(writer::GumpBytes(writer::SolidGump(5, 3, 0x7C00)));
        gumps.Add("build/gumpartlegacymul/0000000" + std::to_string(id) + ".tga", payload.bytes,
                  id == 1);
    }
    seeds.push_back(Written(gumps));
    // Damage: a looping chain, a flag 3 entry, garbage to inflate, an unknown flag.
    writer::UopWriter damaged(1);
    damaged.AddRaw("build/gumpartlegacymul/00000000.tga", {1, 2, 3}, 3, 3);
    damaged.AddRaw("build/artlegacymul/00000000.tga", {0x78, 0x9C, 1, 2, 3}, 1, 2024);
    damaged.AddRaw("build/artlegacymul/00000001.tga", {9, 9}, 5, 2);
    damaged.LoopTo(1);
    seeds.push_back(Written(damaged));
    return seeds;
}
