// Radar colours and the radar map: a fuzzed radarcol.mul read for every land and static
// tile, and a fuzzed map, statics index and statics file drawn as a radar map around the
// map's first blocks, its last, outside it and at the blocks the index names.

#include <vector>

#include "FuzzUtil.h"
#include "FuzzWorld.h"
#include "loaders/RadarColLoader.h"
#include "loaders/UOMap.h"
#include "renderer/RadarMap.h"
#include "writer/RadarColWriter.h"

namespace {
const int kArea = 40;  // cells a side of each area drawn

void DrawAround(RadarMap& radar, int x0, int y0, std::vector<uint8_t>& rgb) {
    radar.Draw(x0, y0, kArea, kArea, rgb.data(), 3 * kArea);
}
}  // namespace

VARNEL_FUZZ_TARGET(radarcol) {
    fuzz::QuietLog();
    std::vector<fuzz::Bytes> parts = fuzz::Split(data, size, 4);
    fuzz::MapFiles files = fuzz::WriteMapFiles(parts[0], parts[1], parts[2]);
    UOMapLoader map(files.map.c_str(), files.statics.c_str(), files.index.c_str(), 0);
    cRadarColLoader colors(fuzz::WriteScratch("radarcol.mul", parts[3]));
    unsigned int sum = 0;
    for (unsigned int id = 0; id <= cRadarColLoader::kLandEntries; ++id) {
        sum += colors.GetLandColor(id);
    }
    for (unsigned int tile = 0; tile <= cRadarColLoader::kStaticEntries; ++tile) {
        sum += colors.GetStaticColor(tile);
    }
    RadarMap radar(map, colors, nullptr, sum % 2 == 1);
    std::vector<uint8_t> rgb(3 * kArea * kArea);
    DrawAround(radar, -4, -4, rgb);
    DrawAround(radar, 6144 - kArea / 2, 4096 - kArea / 2, rgb);
    for (const fuzz::BlockXY& b : fuzz::NamedBlocks(parts[1], 8)) {
        DrawAround(radar, 8 * b.x - 4, 8 * b.y - 4, rgb);
    }
    return 0;
}

VARNEL_FUZZ_SEEDS(radarcol) {
    writer::RadarColWriter colors;
    for (uint16_t id = 1; id <= 4; ++id) {
        colors.SetLand(id, static_cast<uint16_t>(0x1111 * id));
        colors.SetStatic(id, static_cast<uint16_t>(0x0842 * id));
    }
    std::vector<fuzz::Bytes> parts = fuzz::SeedMapParts();
    parts.push_back(colors.Bytes());
    return {fuzz::Join(parts)};
}
