/*
 * Checks how cFontLoader reads a fonts.mul that each test first builds in a temporary directory
 * with the font writer. The loader takes fonts one after another until the data stops being a
 * whole font, and the tests then ask for them by index, expecting null past the count. They
 * compare character sizes, converted 32-bit pixels and the level kept beside each pixel, also for
 * files that are empty, foreign or cut short.
 */
#include <gtest/gtest.h>

#include "TestUtil.h"
#include "loaders/FontLoader.h"
#include "loaders/HueLoader.h"
#include "writer/ByteWriter.h"
#include "writer/FontWriter.h"

namespace {

// A font whose character i is 1 pixel wide and (i % 7) tall, with colour i + 1.
writer::Font NumberedFont(uint16_t base) {
    writer::Font font;
    // Heights run 0..6, so characters 0, 7, 14 and so on have no pixels and the loader meets empty
    // records among full ones. Character 10 is 3 tall.
    for (size_t i = 0; i < font.chars.size(); ++i) {
        font.chars[i] =
            writer::SolidChar(1, static_cast<uint8_t>(i % 7), static_cast<uint16_t>(base + i + 1));
    }
    return font;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

TEST(Fonts, SequenceEndsAtAHeaderOtherThanOne) {
    TempDir dir;
    std::vector<uint8_t> two = writer::FontFileBytes({NumberedFont(0), NumberedFont(1000)});
    // A complete font follows the 0 byte, so a count of 2 shows that the loader stops there and
    // does not search on.
    writer::WriteFile(dir / "fonts.mul", Concat({two, {0}, writer::FontBytes(NumberedFont(0))}));
    cFontLoader loader(dir / "fonts.mul");
    EXPECT_EQ(loader.GetCount(), 2u);
    ASSERT_NE(loader.getFont(1), nullptr);
    ASSERT_NE(loader.getFont(0), nullptr);
    // Character 10 of each font tells the fonts apart: colours 11 and 1011.
    ASSERT_EQ(loader.getFont(1)->chars[10].pixels.size(), 3u);
    EXPECT_EQ(loader.getFont(0)->chars[10].pixels[0], ConvertHueColor(11));
    EXPECT_EQ(loader.getFont(1)->chars[10].pixels[0], ConvertHueColor(1011));
    EXPECT_EQ(loader.getFont(2), nullptr);
}

TEST(Fonts, EmptyOrNotAFontGivesNoFonts) {
    for (std::vector<uint8_t> bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{2, 1, 1, 0}}) {
        TempDir dir;
        writer::WriteFile(dir / "fonts.mul", bytes);
        cFontLoader loader(dir / "fonts.mul");
        // Loading again gives the same result: a file that holds no font counts as loaded, with
        // zero fonts.
        EXPECT_TRUE(loader.load(dir / "fonts.mul"));
        EXPECT_EQ(loader.GetCount(), 0u);
        EXPECT_EQ(loader.getFont(0), nullptr);
    }
}

TEST(Fonts, PixelsAndLevels) {
    struct Case {
        uint16_t file;
        uint32_t color;
        uint8_t level;
    } cases[] = {
        {0x7FFF, 0xFFF8F8F8, 31}, {0x4210, 0xFF808080, 16}, {0x001F, 0xFFF80000, 0},
        {0x8000, 0xFF000000, 0},  {0x0000, 0x00000000, 0},
    };
    // A file colour has 5 bits per channel, each scaled by 8: 0x4210 holds 16 in all three, giving
    // 0x80 each and level 16. The low five bits end up in bits 16..23, so 0x001F becomes
    // 0xFFF80000. Only 0x0000 turns transparent; 0x8000 is opaque black.
    writer::Font font;
    writer::FontChar& ch = font.chars[5];
    ch.width = 5;
    ch.height = 1;
    ch.extra = 0xAB;
    for (const Case& c : cases) {
        ch.pixels.push_back(c.file);
    }
    TempDir dir;
    writer::WriteFonts(dir / "fonts.mul", {font});
    cFontLoader loader(dir / "fonts.mul");
    const stFont* f = loader.getFont(0);
    ASSERT_NE(f, nullptr);
    const stFontChar& got = f->chars[5];
    EXPECT_EQ(got.extra, 0xAB);
    ASSERT_EQ(got.pixels.size(), 5u);
    ASSERT_EQ(got.levels.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(got.pixels[i], cases[i].color) << std::hex << cases[i].file;
        EXPECT_EQ(got.levels[i], cases[i].level) << std::hex << cases[i].file;
    }
}

TEST(Fonts, SizesAndMaxHeight) {
    writer::Font font;
    font.chars[0] = writer::SolidChar(0, 9, 0x1234);    // no pixel data at all
    font.chars[1] = writer::SolidChar(200, 3, 0x7C00);  // wide but short
    font.chars[2] = writer::SolidChar(2, 12, 0x001F);   // tallest
    font.chars[3] = writer::SolidChar(4, 0, 0x1234);
    TempDir dir;
    writer::WriteFonts(dir / "fonts.mul", {font});
    cFontLoader loader(dir / "fonts.mul");
    const stFont* f = loader.getFont(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->maxHeight, 12);
    EXPECT_EQ(f->chars[0].height, 9);
    EXPECT_TRUE(f->chars[0].pixels.empty());
    EXPECT_TRUE(f->chars[3].levels.empty());
    // The record after an empty one follows its three header bytes directly.
    ASSERT_EQ(f->chars[1].pixels.size(), 600u);
    EXPECT_EQ(f->chars[1].pixels[599], 0xFF0000F8u);
    ASSERT_EQ(f->chars[2].pixels.size(), 24u);
    EXPECT_EQ(f->chars[2].pixels[0], 0xFFF80000u);
    EXPECT_EQ(f->chars[223].width, 0);
}

TEST(Fonts, FontTheFileEndsInsideIsDropped) {
    // Keeping 7 bytes leaves the font's header byte, three header bytes for the empty character 0
    // and three for character 1, whose single pixel is then missing.
    std::vector<uint8_t> second = writer::FontBytes(NumberedFont(500));
    std::vector<uint8_t> one = writer::FontBytes(NumberedFont(0));
    // Cut inside a header, inside pixel data, and one byte before the end.
    for (size_t keep : {size_t{1}, size_t{2}, size_t{7}, second.size() - 1}) {
        TempDir dir;
        writer::WriteFile(
            dir / "fonts.mul",
            Concat({one, std::vector<uint8_t>(second.begin(), second.begin() + keep)}));
        cFontLoader loader(dir / "fonts.mul");
        // The incomplete font is dropped as a whole, while the one before it stays usable.
        EXPECT_EQ(loader.GetCount(), 1u) << keep;
        EXPECT_NE(loader.getFont(0), nullptr);
        EXPECT_EQ(loader.getFont(1), nullptr);
    }
}

}  // namespace
