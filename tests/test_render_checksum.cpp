// Whole renders of the sample world, compared with checksums of images known to be right.
// Any change to a checksum must be a deliberate, explained change of the drawing.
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
     "020c778291c3a27f038b2239e265e3af16de4f159d06bd077ab6c5ca7b5eb3cf",
     "13d844d5a4def06add681692a200e06a228b32887accd24eb5c23bab1862a2c0"},
    {"Detail3", 300, 120, 16, 14, 3,
     "92778c3761fb0a3d4cb87e3ed01cde750ac98ceb7fc6a27e6c753d9b0f28fa17",
     "8ebac64209c25925f9f4beb83c2d6b50a649318f181d5d781ba804d97824fa8f"},
    {"MapCorner", 0, 0, 6, 5, 1, "7b09bb1e72a823a0f5490a48c6cd99f35e8abe1b43dd9d7144ad200a710a2294",
     "449594d7b5b01aaf8280ab566050780e3caf7af1fffa80fc32d2a4385f1afcb6"},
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
    // the map allows it) and renders the range.
    std::string Render(const ChecksumCase& c, std::string* out) {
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
        int status = RunIn(dir.path, std::string(VARNEL_EXE) + " 2>err.txt", out);
        EXPECT_EQ(status, 0) << ReadText(dir / "err.txt");
        EXPECT_EQ(ReadText(dir / "err.txt"), kLog);
        return writer::Sha256Hex(ReadAll(dir / "out.bmp"));
    }

    TempDir dir;
};

TEST_P(RenderChecksum, ImageAndProgressMatchTheKnownRender) {
    const ChecksumCase& c = GetParam();
    std::string out;
    std::string image = Render(c, &out);
    EXPECT_EQ(image, c.imageSha);
    EXPECT_EQ(writer::Sha256Hex(std::vector<uint8_t>(out.begin(), out.end())), c.stdoutSha) << out;
}

INSTANTIATE_TEST_SUITE_P(SampleWorld, RenderChecksum, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ChecksumCase>& info) {
                             return std::string(info.param.name);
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
