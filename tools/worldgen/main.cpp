// varnel-worldgen: writes the sample world's client data files.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "batch/CommandLine.h"
#include "batch/CommandLineApp.h"
#include "writer/WorldGen.h"

namespace {

// Turns the command line into world options, has the world generated into the output folder and
// prints one line of counts and elapsed time. Parse binds most options straight to fields of the
// options object; the seed, region, storage word and full-map flag go through locals, applied only
// once parsing has succeeded. When Parse returns false, main ends with the status
// ReportCommandLine gives for the collected line. Past that point, a standard exception from
// making the folder or generating the world is printed to stderr and ends the program with status
// 1.
writer::UopLayout::Storage StorageOf(const std::string& word) {
    return word == "zlib"    ? writer::UopLayout::kZlib
           : word == "mixed" ? writer::UopLayout::kMixed
                             : writer::UopLayout::kStored;
}

// Parses the command line into `o`; false when it asks for the help or the version or
// cannot be used, with what to print in `line`.
bool Parse(int argc, const char* const* argv, writer::WorldOptions* o, CommandLine& line) {
    CLI::App app("Writes the client data files of a generated sample world.");
    SetUpApp(app, Program::WorldGen);
    app.footer("\nExit status: 0 done; 1 the files could not be written; 2 bad command line.\n");
    std::string entries = "stored";
    std::vector<long> region;
    // Starts from the value already in the options, so leaving out --seed changes nothing when it
    // is copied back below.
    uint32_t seed = o->seed;
    bool full = false;
    app.add_option("--out", o->outDir, "the folder to write into, made when missing (default .)")
        ->type_name("DIR");
    app.add_option("--seed", seed, "world seed (default 1)")
        ->type_name("N")
        ->check(WholeNumberIn(0, 0xFFFFFFFFl));
    // expected(4) makes the option all or nothing, so after a successful parse the vector holds no
    // values or four. The range check also keeps each long small enough for the casts to int
    // below.
    app.add_option("--region", region, "filled region in blocks (default 0 0 32 32)")
        ->type_name("BX BY W H")
        ->expected(4)
        ->check(WholeNumberIn(-1000000, 1000000));
    app.add_flag("--full", full, "fill the whole map of the facet");
    app.add_flag("--variety", o->variety,
                 "a real map's variety: 1800 land tiles, 6000 static images, regional palettes, "
                 "sloped cells, dense towns");
    app.add_option("--facet", o->facet,
                   "write mapN.mul, staticsN.mul, staidxN.mul of facet N (0..5) with its size "
                   "(default 0: 768 x 512 blocks)")
        ->type_name("N")
        ->check(WholeNumberIn(0, kFacetCount - 1));
    app.add_flag("--wide", o->wideMap, "facets 0 and 1 are 896 x 512 blocks (7168 cells wide)");
    app.add_flag("--newtiledata", o->newerTileData,
                 "write tiledata.mul in the newer layout (64-bit flags), the land tiles' texture "
                 "ids equal to their tile ids");
    app.add_flag("--modern", o->modern,
                 "a modern client folder: map, art and gumps in containers (mapNLegacyMUL.uop, "
                 "artLegacyMUL.uop, gumpartLegacyMUL.uop)");
    // The word check matters because StorageOf maps every word it does not know to stored entries.
    app.add_option("--entries", entries,
                   "container entries stored (default), zlib-compressed, or mixed (alternately)")
        ->type_name("stored|zlib|mixed")
        ->check(OneOfWords("stored|zlib|mixed"));
    app.add_flag("--diffs", o->diffs,
                 "also the facet's diff files (mapdiflN.mul, mapdifN.mul, stadiflN.mul, "
                 "stadifiN.mul, stadifN.mul): the region's busiest town block paved, half its "
                 "statics removed and a row of trees added");
    if (!ParseApp(app, argc, argv, line)) {
        return false;
    }
    o->seed = seed;
    o->containers.storage = StorageOf(entries);
    // An empty vector means --region was not given, and the default region stays. With "--region
    // 10 20 4 2" the block corner is (10, 20) and the region is 4 blocks wide and 2 high.
    if (region.size() == 4) {
        o->blockX = static_cast<int>(region[0]);
        o->blockY = static_cast<int>(region[1]);
        o->blocksWide = static_cast<int>(region[2]);
        o->blocksHigh = static_cast<int>(region[3]);
    }
    // Must follow both the parse and the region copy: WorldGeometry reads the options as already
    // filled in, and --full replaces a region given on the same command line.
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
    CommandLine line;
    if (!Parse(argc, argv, &options, line)) {
        return ReportCommandLine(line, Program::WorldGen);
    }
    try {
        // The folder is made first, so that a bad path fails before any work is done.
        std::filesystem::create_directories(options.outDir);
        // A steady clock is not moved by changes to the system time. The time covers generation
        // alone, not the making of the folder.
        auto start = std::chrono::steady_clock::now();
        writer::WorldSummary s = writer::GenerateWorld(options);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The count is cast to match %llu, and to double before the division so that the average
        // keeps its fraction: 10 statics in 4 blocks print as 2.5.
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
