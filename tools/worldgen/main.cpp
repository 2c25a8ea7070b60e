// varnel-worldgen: writes the sample world's client data files.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>

#include "writer/WorldGen.h"

namespace {

void Usage() {
    std::fprintf(
        stderr,
        "usage: varnel-worldgen [--out DIR] [--seed N] [--region BX BY W H] [--full]\n"
        "                      [--variety] [--facet N] [--wide] [--newtiledata]\n"
        "                      [--modern [--entries stored|zlib|mixed]] [--diffs]\n"
        "  --out DIR           output directory (default .; must exist)\n"
        "  --seed N            world seed (default 1)\n"
        "  --region BX BY W H  filled region in blocks (default 0 0 32 32)\n"
        "  --full              fill the whole map of the facet\n"
        "  --variety           a real map's variety: 1800 land tiles, 6000 static\n"
        "                      images, regional palettes, sloped cells, dense towns\n"
        "  --facet N           write mapN.mul, staticsN.mul, staidxN.mul of facet N\n"
        "                      (0..5) with its size (default 0: 768 x 512 blocks)\n"
        "  --wide              facets 0 and 1 are 896 x 512 blocks (7168 cells wide)\n"
        "  --newtiledata       write tiledata.mul in the newer layout (64-bit flags),\n"
        "                      the land tiles' texture ids equal to their tile ids\n"
        "  --modern            a modern client folder: map, art and gumps in containers\n"
        "                      (mapNLegacyMUL.uop, artLegacyMUL.uop, gumpartLegacyMUL.uop)\n"
        "  --entries HOW       container entries stored (default), zlib-compressed, or\n"
        "                      mixed (alternately)\n"
        "  --diffs             also the facet's diff files (mapdiflN.mul, mapdifN.mul,\n"
        "                      stadiflN.mul, stadifiN.mul, stadifN.mul): the region's\n"
        "                      busiest town block paved, half its statics removed and a\n"
        "                      row of trees added\n");
}

bool ParseInt(const char* text, long long lo, long long hi, long long* out) {
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || v < lo || v > hi) {
        return false;
    }
    *out = v;
    return true;
}

bool ParseStorage(const std::string& text, writer::WorldOptions* o) {
    const std::pair<const char*, writer::UopLayout::Storage> kinds[] = {
        {"stored", writer::UopLayout::kStored},
        {"zlib", writer::UopLayout::kZlib},
        {"mixed", writer::UopLayout::kMixed}};
    for (const auto& [name, storage] : kinds) {
        if (text == name) {
            o->containers.storage = storage;
            return true;
        }
    }
    return false;
}

// Parses the options; false on a bad or missing argument.
bool Parse(int argc, char** argv, writer::WorldOptions* o) {
    bool full = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        long long v[4];
        if (a == "--out" && i + 1 < argc) {
            o->outDir = argv[++i];
        } else if (a == "--seed" && i + 1 < argc && ParseInt(argv[++i], 0, 0xFFFFFFFFll, v)) {
            o->seed = static_cast<uint32_t>(v[0]);
        } else if (a == "--region" && i + 4 < argc) {
            for (int k = 0; k < 4; ++k) {
                if (!ParseInt(argv[++i], -1000000, 1000000, &v[k])) {
                    return false;
                }
            }
            o->blockX = static_cast<int>(v[0]);
            o->blockY = static_cast<int>(v[1]);
            o->blocksWide = static_cast<int>(v[2]);
            o->blocksHigh = static_cast<int>(v[3]);
        } else if (a == "--variety") {
            o->variety = true;
        } else if (a == "--modern") {
            o->modern = true;
        } else if (a == "--diffs") {
            o->diffs = true;
        } else if (a == "--entries" && i + 1 < argc) {
            if (!ParseStorage(argv[++i], o)) {
                return false;
            }
        } else if (a == "--full") {
            full = true;
        } else if (a == "--facet" && i + 1 < argc && ParseInt(argv[++i], 0, kFacetCount - 1, v)) {
            o->facet = static_cast<int>(v[0]);
        } else if (a == "--wide") {
            o->wideMap = true;
        } else if (a == "--newtiledata") {
            o->newerTileData = true;
        } else {
            return false;
        }
    }
    if (full) {
        FacetGeometry g = writer::WorldGeometry(*o);
        o->blockX = o->blockY = 0;
        o->blocksWide = g.width;
        o->blocksHigh = g.height;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    writer::WorldOptions options;
    if (!Parse(argc, argv, &options)) {
        Usage();
        return 2;
    }
    try {
        // The folder is made first, so that a bad path fails before any work is done.
        std::filesystem::create_directories(options.outDir);
        auto start = std::chrono::steady_clock::now();
        writer::WorldSummary s = writer::GenerateWorld(options);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf(
            "World written to %s: %d blocks at (%d, %d), %llu statics (%.1f per block), "
            "%d land tiles, %d static tiles, %.2f s\n",
            options.outDir.c_str(), s.blocks, options.blockX, options.blockY,
            static_cast<unsigned long long>(s.statics), static_cast<double>(s.statics) / s.blocks,
            s.landTiles, s.staticTiles, seconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varnel-worldgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
