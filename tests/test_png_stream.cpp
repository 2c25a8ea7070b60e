// The PNG writer's own deflate, and whole images deflated by libdeflate, read back by the
// library (which checks every chunk's CRC and the stream's Adler-32): sizes that are
// multiples of nothing, content that compresses to almost nothing or not at all, runs of
// zeros of every length around the thresholds, rows handed over in odd groups and
// compressed on several threads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "ImageFiles.h"
#include "TestUtil.h"
#include "output/PngStream.h"

namespace {

// Fills one row; `above` is the row before, empty for the first.
using Fill = void (*)(std::vector<uint8_t>& row, const std::vector<uint8_t>& above,
                      std::mt19937& random);

void Black(std::vector<uint8_t>&, const std::vector<uint8_t>&, std::mt19937&) {}

void Noise(std::vector<uint8_t>& p, const std::vector<uint8_t>&, std::mt19937& random) {
    for (uint8_t& b : p) {
        b = static_cast<uint8_t>(random());
    }
}

// Noise with holes of black 1..700 bytes long, so that runs end at every length, split
// at 258 and cross rows and blocks.
void Holes(std::vector<uint8_t>& p, const std::vector<uint8_t>& above, std::mt19937& random) {
    Noise(p, above, random);
    for (size_t at = 0; at < p.size();) {
        size_t hole = std::min<size_t>(p.size() - at, 1 + random() % 700);
        std::fill(p.begin() + static_cast<std::ptrdiff_t>(at),
                  p.begin() + static_cast<std::ptrdiff_t>(at + hole), 0);
        at += hole + random() % 40;
    }
}

// Bands of one colour each, a few dots and now and then the row above again: long runs
// once filtered, apart from where a band or a dot is.
void Bands(std::vector<uint8_t>& p, const std::vector<uint8_t>& above, std::mt19937& random) {
    if (!above.empty() && random() % 5 == 0) {
        p = above;
        return;
    }
    uint8_t colour[3] = {200, 40, 90};
    for (size_t at = 0; at < p.size(); ++at) {
        if (at % 3000 == 0) {
            colour[at % 2] = static_cast<uint8_t>(random());
        }
        p[at] = colour[at % 3];
    }
    for (size_t at = random() % 97; at < p.size(); at += 97) {
        p[at] = static_cast<uint8_t>(at);
    }
}

struct Case {
    const char* name;
    int width, height;
    Fill fill;
    int group;    // rows handed over at a time; 0: the whole image at once (WriteImage)
    int threads;  // compressing a group
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class PngStreamRoundTrip : public testing::TestWithParam<Case> {};

TEST_P(PngStreamRoundTrip, DecodesToThePixelsGiven) {
    const Case& c = GetParam();
    std::mt19937 random(static_cast<unsigned>(c.width * 31 + c.height));
    size_t rowBytes = 3 * static_cast<size_t>(c.width);
    std::vector<uint8_t> pixels, above;
    for (int y = 0; y < c.height; ++y) {
        std::vector<uint8_t> row(rowBytes, 0);
        c.fill(row, above, random);
        pixels.insert(pixels.end(), row.begin(), row.end());
        above = row;
    }

    TempDir dir;
    std::string path = dir / "out.png";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    PngStream png;
    bool ok = c.group == 0 ? png.WriteImage(fd, pixels.data(), rowBytes, c.width, c.height)
                           : png.Start(fd, c.width, c.height, c.threads);
    for (int y = 0; ok && c.group > 0 && y < c.height; y += c.group) {
        ok = png.Rows(pixels.data() + static_cast<size_t>(y) * rowBytes, rowBytes,
                      std::min(c.group, c.height - y));
    }
    ok = ok && (c.group == 0 || png.Finish());
    ASSERT_EQ(close(fd), 0);
    ASSERT_TRUE(ok);

    spng_ihdr header = {};
    RgbImage decoded = ReadPng(path, &header);
    ASSERT_EQ(decoded.width, c.width) << "does not decode";
    EXPECT_EQ(decoded.height, c.height);
    EXPECT_EQ(header.bit_depth, 8);
    EXPECT_EQ(header.color_type, SPNG_COLOR_TYPE_TRUECOLOR);
    EXPECT_EQ(header.interlace_method, 0);
    EXPECT_TRUE(decoded.pixels == pixels);

    // Noise is stored rather than inflated; black shrinks to next to nothing.
    size_t raw = (rowBytes + 1) * static_cast<size_t>(c.height);
    size_t size = ReadAll(path).size();
    EXPECT_LE(size, raw + raw / 100 + 200);
    if (c.fill == Black) {
        EXPECT_LE(size, raw / 50 + 200);
    }
}

const Case CASES[] = {
    {"OnePixel", 1, 1, Noise, 1, 1},
    {"OneBlackPixel", 1, 1, Black, 1, 2},
    {"OneColumn", 1, 700, Holes, 33, 3},
    {"Tiny", 3, 2, Noise, 1, 2},
    {"OddWidthHoles", 257, 61, Holes, 17, 3},
    {"WideRowsHoles", 1000, 40, Holes, 40, 2},
    {"BlackTallerThanABlock", 64, 2100, Black, 1000, 2},
    {"BandsInPieces", 4097, 70, Bands, 64, 3},
    {"BandsOneGroup", 999, 300, Bands, 300, 1},
    {"NoiseRowsPastAStoredBlock", 22000, 5, Noise, 5, 1},
    {"HolesRowsPastABlock", 45000, 3, Holes, 2, 2},
    {"Tile", 256, 256, Holes, 256, 1},
    {"WholeTile", 256, 256, Bands, 0, 1},
    {"WholeOnePixel", 1, 1, Noise, 0, 1},
    {"WholeNoise", 301, 77, Noise, 0, 1},
    {"WholeBlack", 64, 2100, Black, 0, 1},
};

INSTANTIATE_TEST_SUITE_P(Images, PngStreamRoundTrip, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& tested) {
                             return std::string(tested.param.name);
                         });

}  // namespace
