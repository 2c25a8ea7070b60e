// Radar colours and the radar map: fuzzed radar colours read for every land and static
// tile, once as a whole radarcol.mul and once placed at the first static tile's entry (so
// that short inputs reach the static entries too), and a fuzzed map, statics index and
// statics file drawn with each as a radar map around the map's first blocks, its last,
// outside it and at the blocks the index names, the statics in their hues (of a table of
// eight, so that the fuzzed hue fields name hues in and past it).

#include <string>
#include <vector>

#include "FuzzUtil.h"
#include "FuzzWorld.h"
#include "loaders/RadarColLoader.h"
#include "loaders/StaticHues.h"
#include "loaders/UOMap.h"
#include "renderer/draw/RadarMap.h"
#include "writer/RadarColWriter.h"

namespace {
const int kArea = 40;  // cells a side of each area drawn

// Every entry and the ids just past the last; their sum.
unsigned int ReadAll(const cRadarColLoader& colors) {
    unsigned int sum = 0;
    for (unsigned int id = 0; id <= cRadarColLoader::kLandEntries; ++id) {
        sum += colors.GetLandColor(id);
    }
    for (unsigned int tile = 0; tile <= cRadarColLoader::kStaticEntries; ++tile) {
        sum += colors.GetStaticColor(tile);
    }
    return sum;
}

void Draw(UOMapLoader& map, const cRadarColLoader& colors, bool shade, const fuzz::Bytes& index) {
    RadarMap radar(map, colors, nullptr, shade);
    std::vector<StaticHues::Ramp> ramps(8);
    for (size_t k = 0; k < ramps.size(); ++k) {
        ramps[k].fill(static_cast<uint16_t>(0x0421 * k));
    }
    const StaticHues hues(ramps);
    radar.SetHues(&hues, nullptr);
    std::vector<uint8_t> rgb(3 * kArea * kArea);
    std::vector<fuzz::BlockXY> around = {{0, 0}, {767, 511}};
    for (const fuzz::BlockXY& b : fuzz::NamedBlocks(index, 8)) {
        around.push_back(b);
    }
    for (const fuzz::BlockXY& b : around) {
        radar.Draw(8 * b.x - kArea / 2, 8 * b.y - kArea / 2, kArea, kArea, rgb.data(), 3 * kArea);
    }
}
}  // namespace

VARNEL_FUZZ_TARGET(radarcol) {
    fuzz::QuietLog();
    std::vector<fuzz::Bytes> parts = fuzz::Split(data, size, 4);
    fuzz::MapFiles files = fuzz::WriteMapFiles(parts[0], parts[1], parts[2]);
    UOMapLoader map(files.map.c_str(), files.statics.c_str(), files.index.c_str(), 0);
    const std::string paths[] = {
        fuzz::WriteScratch("radarcol.mul", parts[3]),
        fuzz::WriteScratchAt("radarcol-statics.mul", 2 * cRadarColLoader::kLandEntries, parts[3])};
    for (const std::string& path : paths) {
        cRadarColLoader colors(path);
        Draw(map, colors, ReadAll(colors) % 2 == 1, parts[1]);
    }
    return 0;
}

VARNEL_FUZZ_SEEDS(radarcol) {
    writer::RadarColWriter colors;
    for (uint16_t id = 0; id <= 4; ++id) {
        colors.SetLand(id, static_cast<uint16_t>(0x1111 * id));
    }
    std::vector<fuzz::Bytes> parts = fuzz::SeedMapParts();
    parts.push_back(colors.Bytes());
    return {fuzz::Join(parts)};
}
