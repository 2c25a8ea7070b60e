// The client folder report: fuzzed indexes and data files of the statics, art, ground
// textures and tile data, reported as `varnel --info` does.

#include <cstdio>

#include "ClientInfo.h"
#include "Config.h"
#include "FuzzUtil.h"
#include "writer/ArtWriter.h"
#include "writer/MapWriter.h"
#include "writer/TexmapWriter.h"
#include "writer/TileDataWriter.h"

namespace {
// The parts of an input, in order; map0.mul is written empty.
const char* const FILES[] = {"staidx0.mul", "statics0.mul", "artidx.mul",  "art.mul",
                             "texidx.mul",  "texmaps.mul",  "tiledata.mul"};
const size_t PARTS = sizeof FILES / sizeof FILES[0];
}  // namespace

VARNEL_FUZZ_TARGET(info) {
    fuzz::QuietLog();
    std::vector<fuzz::Bytes> parts = fuzz::Split(data, size, PARTS);
    for (size_t i = 0; i < PARTS; ++i) {
        fuzz::WriteScratch(FILES[i], parts[i]);
    }
    fuzz::WriteScratch("map0.mul", fuzz::Bytes());
    std::string saved = nConfig::mulpath;
    nConfig::mulpath = fuzz::ScratchDir();
    FILE* sink = fopen("/dev/null", "w");
    if (sink) {
        ReportClientFolder("fuzzed", 0, sink);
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
    std::vector<fuzz::Bytes> parts;
    for (const char* name : FILES) {
        parts.push_back(fuzz::ReadBytes(dir + name, 60000));
    }
    return {fuzz::Join(parts)};
}
