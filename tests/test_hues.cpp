/*
 * Checks the hue loader against files made by the test writer. A test builds hues in memory,
 * writes them to a temporary hues.mul, opens it with cHueLoader and looks hues up by their
 * zero-based position. The rules covered are the colour conversion, the count that follows from
 * groups of eight, and what is left of a file cut short.
 */
#include <gtest/gtest.h>

#include "TestUtil.h"
#include "loaders/HueLoader.h"
#include "writer/ByteWriter.h"
#include "writer/HueWriter.h"

namespace {

// Hues whose first ramp colour tells their position in the file.
std::vector<writer::Hue> NumberedHues(size_t count) {
    std::vector<writer::Hue> hues(count);
    for (size_t i = 0; i < count; ++i) {
        // Counting from 1 keeps the first hue distinct from an entry left at zero.
        hues[i].colors[0] = static_cast<uint16_t>(i + 1);
    }
    return hues;
}

TEST(Hues, ColourConversion) {
    // Five bits per channel become the top five of eight, with red ending in the low byte: 0x7C00
    // holds red 31, and 31 << 3 is 0xF8, so 0xFF0000F8. Alpha is 0xFF except for 0x0000, which
    // stays zero; 0x8000 turns into opaque black.
    struct Case {
        uint16_t file;
        uint32_t expected;
    } cases[] = {
        {0x7FFF, 0xFFF8F8F8}, {0x7C00, 0xFF0000F8}, {0x03E0, 0xFF00F800}, {0x001F, 0xFFF80000},
        {0x4210, 0xFF808080}, {0x8000, 0xFF000000}, {0x0000, 0x00000000},
    };
    // Each colour goes through the file as ramp colour, start colour and end colour.
    std::vector<writer::Hue> hues;
    for (const Case& c : cases) {
        writer::Hue hue;
        hue.colors[31] = c.file;
        hue.start = c.file;
        hue.end = c.file;
        hues.push_back(hue);
    }
    TempDir dir;
    writer::WriteHues(dir / "hues.mul", hues);
    cHueLoader loader(dir / "hues.mul");
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const stHue* hue = loader.getHue(static_cast<unsigned short>(i));
        ASSERT_NE(hue, nullptr);
        EXPECT_EQ(hue->colors[31], cases[i].expected) << std::hex << cases[i].file;
        EXPECT_EQ(hue->startColor, cases[i].expected) << std::hex << cases[i].file;
        EXPECT_EQ(hue->endColor, cases[i].expected) << std::hex << cases[i].file;
        EXPECT_EQ(hue->colors[0], 0u);
    }
}

TEST(Hues, WholeGroupsGiveEightHuesEach) {
    for (size_t groups : {1, 3}) {
        TempDir dir;
        writer::WriteHues(dir / "hues.mul", NumberedHues(groups * 8));
        // A group is a 4-byte header and eight 88-byte entries: 4 + 8 * 88 = 708.
        ASSERT_EQ(ReadAll(dir / "hues.mul").size(), groups * 708);
        cHueLoader loader(dir / "hues.mul");
        EXPECT_EQ(loader.GetCount(), groups * 8);
        for (size_t id = 0; id < groups * 8; ++id) {
            const stHue* hue = loader.getHue(static_cast<unsigned short>(id));
            ASSERT_NE(hue, nullptr) << id;
            EXPECT_EQ(hue->colors[0], ConvertHueColor(static_cast<uint16_t>(id + 1))) << id;
        }
        EXPECT_EQ(loader.getHue(static_cast<unsigned short>(groups * 8)), nullptr);
    }
}

TEST(Hues, FileEndingInsideAGroupKeepsTheEntriesReadInFull) {
    struct Case {
        size_t length;
        size_t hues;
    } cases[] = {
        {0, 0},                       // empty file
        {3, 0},                       // inside the first header
        {708 + 4 + 2 * 88, 10},       // two whole entries of the second group
        {708 + 4 + 2 * 88 + 87, 10},  // third entry one byte short
        {708 + 4 + 3 * 88, 11},
    };
    std::vector<uint8_t> full = writer::HueFileBytes(NumberedHues(16));
    for (const Case& c : cases) {
        TempDir dir;
        writer::WriteFile(dir / "hues.mul",
                          std::vector<uint8_t>(full.begin(), full.begin() + c.length));
        cHueLoader loader(dir / "hues.mul");
        // The constructor has already read the file, so a second load must replace the hues, not
        // append: 888 bytes still give 8 + 2 = 10.
        EXPECT_TRUE(loader.load(dir / "hues.mul"));
        EXPECT_EQ(loader.GetCount(), c.hues) << c.length;
        EXPECT_EQ(loader.getHue(static_cast<unsigned short>(c.hues)), nullptr) << c.length;
    }
}

}  // namespace
