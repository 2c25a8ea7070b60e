// Whole renders of the sample world, compared with checksums of images known to be right.
// Any change to a checksum must be a deliberate, explained change of the drawing. The
// images depend on the sample world too: when its generator changes, the checksums are
// taken again with the drawing code of before the change, never with new drawing code.
#include <gtest/gtest.h>

#include <fstream>

#include "TestUtil.h"
#include "writer/Sha256.h"
#include "writer/WorldGen.h"

namespace {

struct ChecksumCase {
    const char* name;
    int blockX, blockY, blocksWide, blocksHigh;  // rendered range, in blocks
    int detail;
    const char* imageSha;
    const char* stdoutSha;
};

// Many passes in both directions, hills, cliffs, water, statics and both texture sizes;
// a range at the map's corner, whose neighbours outside the map read as holes; reductions
// that leave partial last passes.
const ChecksumCase kCases[] = {
    {"Detail0", 304, 124, 12, 12, 0,
     "ac225dfa22790823c75bfe1c83eeebe85e4d6d5f8292ea93a7ecbd8c36182b04",
     "3bd66ca8b1f0e202af0248e0b0b071f1158ce9d1b385a3761d6b495e3f4a22dc"},
    {"Detail3", 300, 120, 16, 14, 3,
     "68ce68bce69458a0fc9a321d6d866ff3088d8fb79d687f39b2ecb5e4498cf47a",
     "03a6ea0d5d95c05612c14e312f355960730c49bd6b65ca69b7d183fcd981f89d"},
    {"MapCorner", 0, 0, 6, 5, 1, "b2cdd1b4845859d9c0a6c717e5d4d175567062b1541ce245d62b36aa2a4c7583",
     "09f2397d0ed43944ae1a8f2688168170853b1ad774729bedb7015c6691e9ed34"},
};

void PrintTo(const ChecksumCase& c, std::ostream* os) {
    *os << c.name;
}

// A clean run logs its progress only.
const char kLog[] =
    "SYS | Loading UO Files....\nSYS | Initializing renderer....\n"
    "SYS | Unloading UO Files....\nSYS | Shutting down renderer....\n";

class RenderChecksum : public ::testing::TestWithParam<ChecksumCase> {
protected:
    // Generates the world with one block of land more on every side of the range (where
    // the map allows it) and renders the range with the given number of drawing threads and
    // pixel kernels (VARNEL_KERNELS; empty: the best the CPU has).
    std::string Render(const ChecksumCase& c, int threads, const std::string& kernels,
                       std::string* out) {
        writer::WorldOptions o;
        o.outDir = dir.path;
        o.seed = 7;
        o.blockX = std::max(0, c.blockX - 1);
        o.blockY = std::max(0, c.blockY - 1);
        o.blocksWide = c.blockX + c.blocksWide + 1 - o.blockX;
        o.blocksHigh = c.blockY + c.blocksHigh + 1 - o.blockY;
        writer::GenerateWorld(o);
        std::ofstream(dir / "config.xml")
            << "<CONFIG><UO><MINX>" << 8 * c.blockX << "</MINX><MINY>" << 8 * c.blockY
            << "</MINY><MAXX>" << 8 * (c.blockX + c.blocksWide) - 1 << "</MAXX><MAXY>"
            << 8 * (c.blockY + c.blocksHigh) - 1 << "</MAXY><MULPATH>.</MULPATH>"
            << "<OUTPUT>out.bmp</OUTPUT><DETAIL>" << c.detail << "</DETAIL></UO></CONFIG>";
        std::string command = "VARNEL_THREADS=" + std::to_string(threads) +
                              (kernels.empty() ? "" : " VARNEL_KERNELS=" + kernels) + " " +
                              VARNEL_EXE + " 2>err.txt";
        int status = RunIn(dir.path, command, out);
        EXPECT_EQ(status, 0) << ReadText(dir / "err.txt");
        EXPECT_EQ(ReadText(dir / "err.txt"), kLog);
        return writer::Sha256Hex(ReadAll(dir / "out.bmp"));
    }

    TempDir dir;
};

// One drawing thread, and more threads than the machine may have cores, with the best
// pixel kernels of the CPU; and with the generic ones, which every CPU runs.
TEST_P(RenderChecksum, ImageAndProgressMatchTheKnownRender) {
    const ChecksumCase& c = GetParam();
    const struct {
        int threads;
        const char* kernels;
    } runs[] = {{1, ""}, {3, ""}, {2, "generic"}};
    for (const auto& run : runs) {
        std::string out;
        std::string image = Render(c, run.threads, run.kernels, &out);
        EXPECT_EQ(image, c.imageSha) << run.threads << " threads " << run.kernels;
        EXPECT_EQ(writer::Sha256Hex(std::vector<uint8_t>(out.begin(), out.end())), c.stdoutSha)
            << run.threads << " threads " << run.kernels << "\n"
            << out;
    }
}

INSTANTIATE_TEST_SUITE_P(SampleWorld, RenderChecksum, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ChecksumCase>& tested) {
                             return std::string(tested.param.name);
                         });

TEST(Sha256, KnownDigests) {
    struct {
        std::string text;
        const char* digest;
    } const cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000, 'a'),
         "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(writer::Sha256Hex(std::vector<uint8_t>(c.text.begin(), c.text.end())), c.digest)
            << c.text.size();
    }
}

}  // namespace
