// Client folders of newer clients, run through the varnel executable: map, art and gumps in
// containers render as their .mul files do; the .mul files win when both are there.
#include <gtest/gtest.h>

#include <fstream>

#include "TestUtil.h"
#include "writer/ByteWriter.h"
#include "writer/Sha256.h"
#include "writer/WorldGen.h"

namespace {

// A clean run logs its progress only.
const char kCleanLog[] =
    "SYS | Loading UO Files....\nSYS | Initializing renderer....\n"
    "SYS | Unloading UO Files....\nSYS | Shutting down renderer....\n";

struct RunResult {
    int status;
    std::string out;
    std::string log;
    std::string imageSha;
};

class ModernFolder : public testing::Test {
protected:
    // The sample world around blocks (bx..bx+w-1, by..by+h-1), classic or modern.
    void Generate(const TempDir& dir, bool modernFiles, writer::UopLayout layout, int bx, int by,
                  int w, int h) {
        writer::WorldOptions o;
        o.outDir = dir.path;
        o.seed = 7;
        o.blockX = bx - 1;
        o.blockY = by - 1;
        o.blocksWide = w + 2;
        o.blocksHigh = h + 2;
        o.modern = modernFiles;
        o.containers = layout;
        writer::GenerateWorld(o);
    }

    RunResult Render(const TempDir& dir, int bx, int by, int w, int h, int detail) {
        std::ofstream(dir / "config.xml")
            << "<CONFIG><UO><MINX>" << 8 * bx << "</MINX><MINY>" << 8 * by << "</MINY><MAXX>"
            << 8 * (bx + w) - 1 << "</MAXX><MAXY>" << 8 * (by + h) - 1
            << "</MAXY><MULPATH>.</MULPATH><OUTPUT>out.bmp</OUTPUT><DETAIL>" << detail
            << "</DETAIL></UO></CONFIG>";
        RunResult run;
        run.status = RunIn(dir.path, std::string(VARNEL_EXE) + " 2>err.txt", &run.out);
        run.log = ReadText(dir / "err.txt");
        std::vector<uint8_t> image = ReadAll(dir / "out.bmp");
        run.imageSha = image.empty() ? "" : writer::Sha256Hex(image);
        return run;
    }

    static writer::UopLayout Mixed(uint32_t capacity) {
        writer::UopLayout layout;
        layout.storage = writer::UopLayout::kMixed;
        layout.tableCapacity = capacity;
        return layout;
    }

    TempDir classic;
    TempDir modern;
};

// Several passes over hills, water and statics; map entries of both kinds (the range
// crosses three entries), art and gumps in tables of 7 entries.
TEST_F(ModernFolder, RendersTheSameImageAsTheClassicFolder) {
    const int bx = 300, by = 120, w = 16, h = 14, detail = 3;
    Generate(classic, false, {}, bx, by, w, h);
    Generate(modern, true, Mixed(7), bx, by, w, h);
    for (const char* gone : {"map0.mul", "art.mul", "artidx.mul", "gumpart.mul", "gumpidx.mul"}) {
        EXPECT_FALSE(std::filesystem::exists(modern / gone)) << gone;
    }
    RunResult a = Render(classic, bx, by, w, h, detail);
    RunResult b = Render(modern, bx, by, w, h, detail);
    ASSERT_EQ(a.status, 0) << a.log;
    ASSERT_EQ(b.status, 0) << b.log;
    EXPECT_EQ(b.log, kCleanLog);
    EXPECT_EQ(b.out, a.out);
    EXPECT_FALSE(a.imageSha.empty());
    EXPECT_EQ(b.imageSha, a.imageSha);
}

TEST_F(ModernFolder, ClassicFilesWinOverContainers) {
    Generate(classic, false, {}, 10, 10, 2, 2);
    RunResult before = Render(classic, 10, 10, 2, 2, 0);
    for (const char* container :
         {"map0LegacyMUL.uop", "artLegacyMUL.uop", "gumpartLegacyMUL.uop"}) {
        writer::WriteFile(classic / container, std::vector<uint8_t>(64, 0xEE));  // never read
    }
    RunResult after = Render(classic, 10, 10, 2, 2, 0);
    ASSERT_EQ(after.status, 0) << after.log;
    EXPECT_EQ(after.log, kCleanLog);
    EXPECT_EQ(after.imageSha, before.imageSha);
}

// A map container that is not one is a missing map: the run ends naming both files.
TEST_F(ModernFolder, AMapContainerWithTheWrongMagicEndsTheRun) {
    Generate(modern, true, Mixed(100), 10, 10, 2, 2);
    std::vector<uint8_t> map = ReadAll(modern / "map0LegacyMUL.uop");
    map[0] = 'X';
    writer::WriteFile(modern / "map0LegacyMUL.uop", map);
    RunResult run = Render(modern, 10, 10, 2, 2, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "While loading " + modern.path + "/map0.mul: \n");
    EXPECT_NE(run.log.find("Error (src/loaders/UopFile.cpp,"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("Not a container file (no container header): " + modern.path +
                           "/map0LegacyMUL.uop"),
              std::string::npos)
        << run.log;
    EXPECT_NE(run.log.find("Cannot render without the map file " + modern.path + "/map0.mul"),
              std::string::npos)
        << run.log;
    EXPECT_TRUE(run.imageSha.empty());
}

// Art cut short: the images past the cut are left out with one warning, the rest drawn.
TEST_F(ModernFolder, AnArtContainerCutShortStillRenders) {
    Generate(modern, true, Mixed(100), 10, 10, 2, 2);
    std::vector<uint8_t> art = ReadAll(modern / "artLegacyMUL.uop");
    art.resize(art.size() / 2);
    writer::WriteFile(modern / "artLegacyMUL.uop", art);
    RunResult run = Render(modern, 10, 10, 2, 2, 0);
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_NE(run.log.find("Damaged entries left out of " + modern.path + "/artLegacyMUL.uop: "),
              std::string::npos)
        << run.log;
    EXPECT_NE(run.log.find("data outside the file"), std::string::npos) << run.log;
    EXPECT_FALSE(run.imageSha.empty());
}

}  // namespace
