// The client folder report: fuzzed indexes and data files of the statics, art, ground
// textures and tile data, and an art container, reported as `varnel --info` does.

#include <cstdio>
#include <filesystem>

#include "FuzzUtil.h"
#include "base/Config.h"
#include "batch/ClientInfo.h"
#include "writer/ArtWriter.h"
#include "writer/MapWriter.h"
#include "writer/TexmapWriter.h"
#include "writer/TileDataWriter.h"
#include "writer/UopWriter.h"

namespace {
// The parts of an input, in order; map0.mul is written empty. A container that is not
// empty is read in place of the art files: art.mul is then removed.
const char* const FILES[] = {"staidx0.mul", "statics0.mul", "artidx.mul",   "art.mul",
                             "texidx.mul",  "texmaps.mul",  "tiledata.mul", "artLegacyMUL.uop"};
const size_t PARTS = sizeof FILES / sizeof FILES[0];
}  // namespace

VARNEL_FUZZ_TARGET(info) {
    fuzz::QuietLog();
    std::vector<fuzz::Bytes> parts = fuzz::Split(data, size, PARTS);
    for (size_t i = 0; i < PARTS; ++i) {
        fuzz::WriteScratch(FILES[i], parts[i]);
    }
    fuzz::WriteScratch("map0.mul", fuzz::Bytes());
    if (!parts[PARTS - 1].empty()) {
        std::error_code ignored;
        std::filesystem::remove(fuzz::ScratchDir() + "/art.mul", ignored);
    }
    std::string saved = nConfig::mulpath;
    nConfig::mulpath = fuzz::ScratchDir();
    FILE* sink = fopen("/dev/null", "w");
    if (sink) {
        ReportClientFolder("fuzzed", RunOptions(), sink);
        fclose(sink);
    }
    nConfig::mulpath = saved;
    return 0;
}

VARNEL_FUZZ_SEEDS(info) {
    std::string dir = fuzz::ScratchDir() + "/seed-info-";
    writer::MapWriter map;
    map.SetMarkEmptyBlocks(false);
    map.AddStatic(3, 4, 0, 0x10);
    map.AddStatic(12, 4, 5, 0x11);
    map.Write(dir + "map0.mul", dir + "statics0.mul", dir + "staidx0.mul");
    writer::ArtWriter art;
    art.AddLand(3, std::vector<uint16_t>(44 * 44, 0x7FFF));
    art.AddStatic(0x10, 2, 2, {1, 2, 3, 4});
    art.Write(dir + "art.mul", dir + "artidx.mul");
    writer::TexmapWriter textures;
    textures.AddSolid(1, 64, 0x1234);
    textures.Write(dir + "texmaps.mul", dir + "texidx.mul");
    writer::TileDataWriter tiles;
    tiles.SetStatic(0x10, 0, 5);
    tiles.Write(dir + "tiledata.mul");
    // The classic folder, then the same with its art in a container of two-entry tables.
    std::vector<fuzz::Bytes> parts;
    for (size_t i = 0; i + 1 < PARTS; ++i) {
        parts.push_back(fuzz::ReadBytes(dir + FILES[i], 60000));
    }
    parts.push_back(fuzz::Bytes());
    fuzz::Bytes classic = fuzz::Join(parts);
    writer::UopLayout layout;
    layout.storage = writer::UopLayout::kMixed;
    layout.tableCapacity = 2;
    art.WriteContainer(dir + FILES[PARTS - 1], layout);
    parts.back() = fuzz::ReadBytes(dir + FILES[PARTS - 1], 60000);
    return {classic, fuzz::Join(parts)};
}
