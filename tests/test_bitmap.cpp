#include <gtest/gtest.h>

#include <filesystem>

#include "TestUtil.h"
#include "output/BitmapOutput.h"
#include "renderer/kernels/Kernels.h"

namespace {

TEST(PassGeometry, SizesStridesAndPasses) {
    struct Case {
        int w0, h0, detail;
        int wd, hd;
        uint64_t stride, total;
        int passColumns, passRows, lastColumns, lastRows;
    } cases[] = {
        {2500, 1000, 1, 1250, 500, 3752, 1876000, 3, 1, 226, 500},
        {2048, 100, 0, 2048, 100, 6144, 614400, 3, 1, 0, 100},  // last pass column is empty
        {5, 1, 0, 5, 1, 16, 16, 1, 1, 5, 1},                    // one pad byte per row
        {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0},
        {3000, 3000, 10, 2, 2, 8, 16, 3, 3, 0, 0},
    };
    for (const Case& c : cases) {
        PassGeometry g = ComputeGeometry(c.w0, c.h0, c.detail);
        SCOPED_TRACE(std::to_string(c.w0) + "x" + std::to_string(c.h0));
        EXPECT_EQ(g.width, c.wd);
        EXPECT_EQ(g.height, c.hd);
        EXPECT_EQ(g.stride, c.stride);
        EXPECT_EQ(g.dataSize, c.total);
        EXPECT_EQ(g.passColumnCount, c.passColumns);
        EXPECT_EQ(g.passRowCount, c.passRows);
        EXPECT_EQ(PassWidth(g, c.passColumns - 1), c.lastColumns);
        EXPECT_EQ(PassHeight(g, c.passRows - 1), c.lastRows);
    }
    PassGeometry g = ComputeGeometry(2500, 1000, 1);
    EXPECT_EQ(PassWidth(g, 0), 512);
    EXPECT_EQ(PassWidth(g, 1), 512);
}

TEST(PassGeometry, RowsAreStoredBottomUpAndSizesNeedNoWrap) {
    PassGeometry g = ComputeGeometry(2500, 1000, 1);
    EXPECT_EQ(RowOffset(g, 0, 0, 0), 54u + 3752u * 499u);  // image row 0 is the last in the file
    EXPECT_EQ(RowOffset(g, 0, 499, 0), 54u);
    EXPECT_EQ(RowOffset(g, 0, 0, 2), 54u + 3752u * 499u + 3u * 1024u);
    // About 108 x 108 blocks at full detail pass 4 GiB: computed in 64 bits, refused.
    PassGeometry huge = ComputeGeometry(38000, 38000, 0);
    EXPECT_EQ(huge.dataSize, 114000ull * 38000ull);
    EXPECT_FALSE(FitsBmp(huge));
    EXPECT_TRUE(FitsBmp(g));
}

TEST(BmpHeader, FieldsAreLittleEndianAt54Bytes) {
    std::vector<uint8_t> h = MakeBmpHeader(ComputeGeometry(2500, 1000, 1));
    ASSERT_EQ(h.size(), 54u);
    auto u32 = [&](int at) {
        return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 |
               uint32_t(h[at + 3]) << 24;
    };
    EXPECT_EQ(h[0], 'B');
    EXPECT_EQ(h[1], 'M');
    EXPECT_EQ(u32(2), 54u + 1876000u);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 1250u);
    EXPECT_EQ(u32(22), 500u);
    EXPECT_EQ(h[26], 1);
    EXPECT_EQ(h[28], 24);
    EXPECT_EQ(u32(30), 0u);
    EXPECT_EQ(u32(34), 1876000u);
}

// Every width around the groups of four output pixels halved at once (which read one
// source pixel past the group): each is the rounded-down mean of its 2 x 2 square, and the
// byte after the last one is kept.
void ExpectHalvedRows() {
    for (int width = 0; width <= 13; ++width) {
        std::vector<uint8_t> top(6 * width), bottom(6 * width), halved(3 * width + 1, 0xEE);
        for (size_t k = 0; k < top.size(); ++k) {
            top[k] = static_cast<uint8_t>(31 * k + 250);
            bottom[k] = static_cast<uint8_t>(77 * k + 3);
        }
        HalveRow(top.data(), bottom.data(), width, halved.data());
        for (int b = 0; b < 3 * width; ++b) {
            int at = 6 * (b / 3) + b % 3;
            EXPECT_EQ(halved[b], (top[at] + top[at + 3] + bottom[at] + bottom[at + 3]) >> 2)
                << width << " " << b;
        }
        EXPECT_EQ(halved.back(), 0xEE) << width;
    }
}

// Every count around the groups of five pixels swapped at once (which read and write one
// pixel ahead); the byte after the last pixel is kept.
void ExpectSwappedRows() {
    for (int count = 0; count <= 17; ++count) {
        std::vector<uint8_t> rgb(3 * count), bgr(3 * count + 1, 0xEE);
        for (size_t k = 0; k < rgb.size(); ++k) {
            rgb[k] = static_cast<uint8_t>(7 * k + 1);
        }
        RgbToBgr(rgb.data(), count, bgr.data());
        for (int p = 0; p < count; ++p) {
            EXPECT_EQ(bgr[3 * p], rgb[3 * p + 2]) << count;
            EXPECT_EQ(bgr[3 * p + 1], rgb[3 * p + 1]) << count;
            EXPECT_EQ(bgr[3 * p + 2], rgb[3 * p]) << count;
        }
        EXPECT_EQ(bgr.back(), 0xEE) << count;
    }
}

TEST(Reduction, AveragesRoundDownAndSwapsToBgr) {
    // 4 x 2 pixels, rows 16 bytes apart (4 padding bytes), reduced once to 2 x 1.
    std::vector<uint8_t> src(32, 0);
    const uint8_t reds[4] = {1, 2, 2, 2};  // (0,0) (1,0) (0,1) (1,1)
    src[0] = reds[0];
    src[3] = reds[1];
    src[16] = reds[2];
    src[19] = reds[3];
    src[6 + 1] = 200;  // pixel (2,0) green
    std::vector<uint8_t> out = ReduceImage(src.data(), 16, 4, 2, 1);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[0], 1);                                       // (1+2+2+2)/4 rounded down
    EXPECT_EQ(out[4], 50);                                      // 200/4
    EXPECT_TRUE(ReduceImage(src.data(), 16, 4, 2, 2).empty());  // a second halving leaves 1 x 0

    // With the kernels of every instruction set the CPU has:
    for (kernels::Level level : kernels::SupportedLevels()) {
        const kernels::ScopedLevel forced(level);
        SCOPED_TRACE(kernels::Name(level));
        ExpectHalvedRows();
        ExpectSwappedRows();
    }
}

TEST(BitmapFile, WritesHeaderZerosAndRowsInPlace) {
    TempDir dir;
    PassGeometry g = ComputeGeometry(5, 2, 0);
    BitmapFile f;
    ASSERT_TRUE(f.Create(dir / "out.bmp"));
    // Pieces smaller than the pixel area: several writes where the file cannot be sized.
    ASSERT_TRUE(f.WriteHeaderAndZeros(MakeBmpHeader(g), g.dataSize, 7));
    const uint8_t row[3] = {1, 2, 3};
    ASSERT_TRUE(f.WriteAt(RowOffset(g, 0, 0, 0), row, 3));
    ASSERT_TRUE(f.Close());
    std::vector<uint8_t> bytes = ReadAll(dir / "out.bmp");
    ASSERT_EQ(bytes.size(), 54u + 32u);
    EXPECT_EQ(bytes[54 + 16], 1);  // image row 0 is the second row in the file
    EXPECT_EQ(bytes[54], 0);
    BitmapFile bad;
    EXPECT_FALSE(bad.Create(dir / "missing/dir/out.bmp"));
}

// An interrupted image is deleted when it is written under a temporary name (a regular
// file), never a device; a file of its name made earlier stays.
TEST(BitmapFile, DiscardDeletesOnlyRegularFiles) {
    TempDir dir;
    std::ofstream(dir / "out.bmp") << "earlier";
    BitmapFile file;
    ASSERT_TRUE(file.Create(dir / "out.bmp"));
    EXPECT_TRUE(file.Discard());
    EXPECT_EQ(ReadText(dir / "out.bmp"), "earlier");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path),
                            std::filesystem::directory_iterator()),
              1);
    BitmapFile device;
    ASSERT_TRUE(device.Create("/dev/null"));
    EXPECT_FALSE(device.Discard());
    EXPECT_TRUE(std::filesystem::exists("/dev/null"));
}

}  // namespace
