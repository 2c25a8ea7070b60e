// End-to-end runs of the varnel executable in a temporary directory.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "TestUtil.h"
#include "writer/MapWriter.h"
#include "writer/WorldGen.h"

namespace {

// A flat 2 x 2-block world around blocks (1..2, 1..2) and a config.xml that renders it.
class DriverRun : public ::testing::Test {
protected:
    // The four blocks filled here are the whole area that WriteConfig asks for. The files go into
    // the run's own directory under the map number 0.
    void SetUp() override {
        writer::MapWriter map;
        for (int bx = 1; bx <= 2; ++bx) {
            for (int by = 1; by <= 2; ++by) {
                map.FillBlock(bx, by, 3, 0);
            }
        }
        map.Write(dir / "map0.mul", dir / "statics0.mul", dir / "staidx0.mul");
    }

    // The area 8..23 is exactly blocks 1 and 2 on each axis: 1 * 8 = 8 up to 3 * 8 - 1 = 23. The
    // default mulpath is the run's directory, where SetUp put the map files.
    void WriteConfig(const std::string& output, int detail, const std::string& mulpath = ".") {
        std::ofstream(dir / "config.xml")
            << "<CONFIG><UO><MINX>8</MINX><MINY>8</MINY><MAXX>23</MAXX><MAXY>23</MAXY>"
            << "<MULPATH>" << mulpath << "</MULPATH><OUTPUT>" << output << "</OUTPUT>"
            << "<DETAIL>" << detail << "</DETAIL></UO></CONFIG>";
    }

    // Returns the exit status, with standard output in *out. Standard error goes to err.txt, which
    // the shell truncates on each run, so Log() tells of the latest run only.
    int Run(std::string* out) {
        return RunIn(dir.path, std::string(VARNEL_EXE) + " 2>err.txt", out);
    }
    std::string Log() const { return ReadText(dir / "err.txt"); }

    TempDir dir;
};

// Each byte is widened before its shift, so a top byte of 0x80 or more does not reach the sign bit
// of an int. Nothing checks the range; assert the size first.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

TEST_F(DriverRun, PrintsItsFourLinesAndWritesTheMeasuredImage) {
    WriteConfig("out.bmp", 1);
    std::string out;
    ASSERT_EQ(Run(&out), 0) << Log();
    std::smatch m;
    // regex_match must consume the whole output, so an extra line fails. Groups 1 and 2 are the
    // full size, 3 and 4 the size at this detail, 5 the count of pixel bytes.
    std::regex lines(
        "Bitmap Size: (\\d+) (\\d+)\n"
        "Creating Bitmap \\((\\d+)/(\\d+)\\) (\\d+) bytes\\.\\.\\.\\.\n"
        "Rendering Area \\(8/8\\) to \\(23/23\\)\n"
        "Rendering (\\d+) blocks (\\.\\.\\.\\d+)+\\.\\.\\.done\n");
    ASSERT_TRUE(std::regex_match(out, m, lines)) << out;
    int w0 = std::stoi(m[1]), h0 = std::stoi(m[2]);
    EXPECT_GT(w0, 0);
    EXPECT_EQ(std::stoi(m[3]), w0 / 2);
    EXPECT_EQ(std::stoi(m[4]), h0 / 2);
    std::vector<uint8_t> bmp = ReadAll(dir / "out.bmp");
    ASSERT_GE(bmp.size(), 54u);
    // The printed count leaves out the BMP's 54 header bytes: 14 of file header and 40 of info
    // header.
    EXPECT_EQ(bmp.size(), 54u + std::stoul(m[5]));
    EXPECT_EQ(U32(bmp, 2), bmp.size());
    EXPECT_EQ(U32(bmp, 18), uint32_t(w0 / 2));
    EXPECT_EQ(U32(bmp, 22), uint32_t(h0 / 2));
}

TEST_F(DriverRun, UnwritableOutputFailsNamingTheFile) {
    WriteConfig("no/such/dir/out.bmp", 0);
    std::string out;
    EXPECT_EQ(Run(&out), 1);
    EXPECT_NE(Log().find("Error"), std::string::npos);
    EXPECT_NE(Log().find("no/such/dir/out.bmp"), std::string::npos);
    EXPECT_EQ(out.find("...done"), std::string::npos);
}

TEST_F(DriverRun, MissingMapFilesFailBeforeWritingAnImage) {
    // This folder is never created, and the map files in the run's own directory must not be used
    // in its place.
    WriteConfig("out.bmp", 0, "elsewhere");
    std::string out;
    EXPECT_NE(Run(&out), 0);
    EXPECT_NE(Log().find("elsewhere/map0.mul"), std::string::npos) << Log();
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bmp"));
}

TEST_F(DriverRun, DetailOutOfRangeIsClampedWithAWarning) {
    WriteConfig("out.bmp", 12);
    std::string out;
    ASSERT_EQ(Run(&out), 0) << Log();
    EXPECT_NE(Log().find("DETAIL 12 is outside 0..10; using 10"), std::string::npos) << Log();
    std::vector<uint8_t> bmp = ReadAll(dir / "out.bmp");
    ASSERT_GE(bmp.size(), 54u);
}

// A statics file cut short damages the statics of many blocks: each is warned about once,
// however many threads measure and draw the blocks (each thread reads them again).
TEST(DamagedStatics, AreWarnedOncePerBlockWhateverTheThreads) {
    TempDir dir;
    writer::WorldOptions o;
    o.outDir = dir.path;
    o.seed = 7;
    // The world spans blocks 299..308 by 119..126; the area drawn is 2400 / 8 = 300 to 307 by 120
    // to 126, which is 56 blocks.
    o.blockX = 299;
    o.blockY = 119;
    o.blocksWide = 10;
    o.blocksHigh = 8;
    writer::GenerateWorld(o);
    // Only the statics are cut: the index keeps its old offsets and lengths, which now reach past
    // the end of the file.
    std::filesystem::resize_file(dir / "statics0.mul", 10);
    std::ofstream(dir / "config.xml")
        << "<CONFIG><UO><MINX>2400</MINX><MINY>960</MINY><MAXX>2463</MAXX><MAXY>1015</MAXY>"
        << "<MULPATH>.</MULPATH><OUTPUT>out.bmp</OUTPUT><DETAIL>2</DETAIL></UO></CONFIG>";
    for (int threads : {1, 2, 3}) {
        std::string out;
        ASSERT_EQ(RunIn(dir.path,
                        std::string(VARNEL_EXE) + " --quiet --threads " + std::to_string(threads) +
                            " 2>err.txt",
                        &out),
                  0);
        const std::string log = ReadText(dir / "err.txt");
        std::map<std::string, int> warnings;  // per block
        const std::regex damaged("Damaged statics of block (\\d+/\\d+) ");
        for (auto it = std::sregex_iterator(log.begin(), log.end(), damaged);
             it != std::sregex_iterator(); ++it) {
            ++warnings[(*it)[1]];
        }
        // Without this check the loop below would pass on a log that holds no warnings.
        EXPECT_GT(warnings.size(), 10u) << threads << " threads\n" << log;
        for (const auto& [block, count] : warnings) {
            EXPECT_EQ(count, 1) << threads << " threads, block " << block;
        }
    }
}

}  // namespace
