/*
 * Writes art files with chosen land tiles and static images, loads them through cArtLoader and
 * compares the resulting textures pixel by pixel. Ids below 0x4000 are land tiles, a fixed diamond
 * of raw pixels; ids from 0x4000 on are statics, made of a row table and runs. Tests fill an
 * ArtWriter, write the files and then open the loader, in that order. Damaged records and index
 * entries check that the decoder clips or refuses bad input, and that the view made for batch
 * drawing agrees with the decoded surface.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "DrawnArt.h"
#include "TestUtil.h"
#include "loaders/ArtLoader.h"
#include "loaders/VerdataLoader.h"
#include "writer/ArtWriter.h"
#include "writer/ByteWriter.h"
#include "writer/VerdataWriter.h"

namespace {

uint16_t Px(const Texture& t, int x, int y) {
    return SurfacePixel<uint16_t>(t.surface, x, y);
}

// The paths are built from dir, which must therefore be declared first. Write has to come before
// Open, because the loader is constructed on the files that Write leaves behind.
struct ArtFiles {
    TempDir dir;
    std::string art = dir / "art.mul";
    std::string index = dir / "artidx.mul";
    void Write(const writer::ArtWriter& w, uint32_t minEntries = 0) {
        w.Write(art, index, minEntries);
    }
    std::unique_ptr<cArtLoader> Open() { return std::make_unique<cArtLoader>(art, index); }
};

// Each pixel holds 0x0400 plus its index, at most 0x0B8F, so a misplaced pixel shows up as a wrong
// value and bit 15 stays clear.
std::vector<uint16_t> LandPattern() {
    std::vector<uint16_t> p(44 * 44);
    for (size_t i = 0; i < p.size(); ++i) {
        p[i] = static_cast<uint16_t>(0x0400 + i);
    }
    // Row 22 spans the full width, so this pixel lies inside the diamond, where a 0 could not come
    // from the area outside.
    p[22 * 44 + 0] = 0;  // black land pixel: transparent
    return p;
}

TEST(Art, LandTilesFillTheDiamondOnly) {
    ArtFiles f;
    writer::ArtWriter w;
    std::vector<uint16_t> p = LandPattern();
    w.AddLand(0x3FFF, p);
    f.Write(w);
    // The rows hold 2, 4, ... 44 pixels and then the same back down: 2 * 506 = 1012 pixels of two
    // bytes, with no header.
    EXPECT_EQ(std::filesystem::file_size(f.art), 2024u);
    auto loader = f.Open();
    std::unique_ptr<Texture> t(loader->LoadArt(0x3FFF));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetWidth(), 44);
    ASSERT_EQ(t->GetHeight(), 44);
    // In the upper half row y covers columns 21 - y to 22 + y, so row 1 is 20 to 23. The lower
    // half mirrors it.
    struct Row {
        int y, first, last;  // columns of the diamond
    } rows[] = {{0, 21, 22}, {1, 20, 23}, {21, 0, 43}, {22, 0, 43}, {42, 20, 23}, {43, 21, 22}};
    for (const Row& r : rows) {
        for (int x = 0; x < 44; ++x) {
            bool inside = x >= r.first && x <= r.last;
            // Land pixels come out exactly as stored, unlike static pixels, which gain bit 15.
            EXPECT_EQ(Px(*t, x, r.y), inside ? p[r.y * 44 + x] : 0) << r.y << "/" << x;
        }
    }
}

// A static image record from its row table and run words.
std::vector<uint8_t> StaticRecord(uint16_t width, uint16_t height,
                                  const std::vector<uint16_t>& table,
                                  const std::vector<uint16_t>& runs) {
    // Neither list is checked against the height, so callers can build records whose table or runs
    // are too short.
    writer::ByteWriter w;
    w.u32(0xDEADBEEF).u16(width).u16(height);
    for (uint16_t v : table) {
        w.u16(v);
    }
    for (uint16_t v : runs) {
        w.u16(v);
    }
    return w.bytes;
}

TEST(Art, StaticRowsAreRunsWithBit15Set) {
    const uint16_t u = 0x1234, v = 0x0001, wpx = 0x7FFF;
    ArtFiles f;
    writer::ArtWriter w;
    // Table values count 16-bit words from the end of the table: row 0 takes nine words and row 1
    // two, giving 0, 9, 11. A run is a skip, a length and its pixels, and the pair 0, 0 ends the
    // row. Row 0 skips 3, sets columns 3 and 4, skips 1 and sets column 6.
    w.AddRaw(0x4000, StaticRecord(8, 3, {0, 9, 11},
                                  {3, 2, u, v, 1, 1, wpx, 0, 0,  // row 0
                                   0, 0,                         // row 1: empty
                                   0, 1, 0x0000, 0, 0}));        // row 2: black pixel
    f.Write(w);
    auto loader = f.Open();
    std::unique_ptr<Texture> t(loader->LoadArt(0x4000));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetWidth(), 8);
    ASSERT_EQ(t->GetHeight(), 3);
    // Bit 15 marks a pixel as drawn. That is how the stored black pixel in row 2 (0x8000) differs
    // from the transparent ones (0).
    const uint16_t expected[3][8] = {
        {0, 0, 0, u | 0x8000, v | 0x8000, 0, wpx | 0x8000, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0x8000, 0, 0, 0, 0, 0, 0, 0},
    };
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(Px(*t, x, y), expected[y][x]) << y << "/" << x;
        }
    }
}

// Short runs (every third pixel transparent) and long ones (one transparent column: runs of
// 3 and of 33 pixels, copied eight at a time).
TEST(Art, StaticImagesRoundTripAndOddWidthsArePadded) {
    struct Case {
        int width;
        bool (*transparent)(int x, int i);
    } const cases[] = {{7, [](int, int i) { return i % 3 == 0; }},
                       {37, [](int x, int) { return x == 3; }}};
    const int height = 5;
    for (const Case& c : cases) {
        std::vector<uint16_t> p(static_cast<size_t>(c.width) * height);
        for (int i = 0; i < c.width * height; ++i) {
            // The product is cut to 16 bits, so some inputs already have bit 15 set. Pixel 0 is 0
            // in both cases and so transparent, even where the column rule would keep it.
            p[i] = c.transparent(i % c.width, i) ? 0 : static_cast<uint16_t>(i * 811);
        }
        ArtFiles f;
        writer::ArtWriter w;
        // AddStatic counts from the first static, so 0xBFFF is art id 0x4000 + 0xBFFF = 0xFFFF,
        // and the index gets 0x10000 entries.
        w.AddStatic(0xBFFF, c.width, height, p);
        f.Write(w);
        auto loader = f.Open();
        ASSERT_EQ(loader->GetCount(), 0x10000u);
        std::unique_ptr<Texture> t(loader->LoadArt(0xFFFF));
        ASSERT_NE(t, nullptr);
        // Both widths are odd and grow by one column, 7 to 8 and 37 to 38. The added column must
        // stay transparent.
        ASSERT_EQ(t->GetWidth(), c.width + 1);
        ASSERT_EQ(t->GetHeight(), height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                uint16_t in = p[y * c.width + x];
                EXPECT_EQ(Px(*t, x, y), in ? (in | 0x8000) : 0) << c.width << " " << y << "/" << x;
            }
            EXPECT_EQ(Px(*t, c.width, y), 0);
        }
    }
}

TEST(Art, IdsChooseTheDecoderAndStayInRange) {
    ArtFiles f;
    writer::ArtWriter w;
    // Ids 0x3FFF and 0x4000 are neighbours on the border between the two decoders. Land tile 0 is
    // added last, so the order of adding does not decide the ids.
    w.AddLand(0x3FFF, LandPattern());
    w.AddStatic(0, 2, 2, {1, 2, 3, 4});
    w.AddLand(0, LandPattern());
    f.Write(w);
    auto loader = f.Open();
    ASSERT_EQ(loader->GetCount(), 0x4001u);
    std::unique_ptr<Texture> land(loader->LoadArt(0x3FFF));
    std::unique_ptr<Texture> stat(loader->LoadArt(0x4000));
    ASSERT_NE(land, nullptr);
    ASSERT_NE(stat, nullptr);
    EXPECT_EQ(land->GetWidth(), 44);
    EXPECT_EQ(stat->GetWidth(), 2);
    EXPECT_EQ(loader->LoadArt(-1), nullptr);
    EXPECT_EQ(loader->LoadArt(0x4001), nullptr);  // the entry count
    EXPECT_EQ(loader->LoadArt(5), nullptr);       // empty entry
    // Each decoder refuses an id from the other's range, even though both entries hold data.
    EXPECT_EQ(loader->LoadGroundArt(0x4000), nullptr);
    EXPECT_EQ(loader->LoadStaticArt(0x3FFF), nullptr);
}

TEST(Art, VerdataReplacesTheIndexEntry) {
    ArtFiles f;
    writer::ArtWriter w;
    w.AddStatic(0, 2, 1, {1, 1});
    f.Write(w);
    writer::VerdataWriter patch;
    // The patched image is 4 wide and the one in art.mul 2, so the width tells which was loaded.
    patch.Add(VERDATA_FILE_ART, 0x4000, writer::EncodeStaticArt(4, 1, {0, 9, 0, 0}));
    patch.Write(f.dir / "verdata.mul");
    cVerdataLoader verdata(f.dir / "verdata.mul");
    pVerdataLoader = &verdata;
    auto loader = f.Open();
    std::unique_ptr<Texture> t(loader->LoadArt(0x4000));
    // Cleared before the assertions: a failing ASSERT returns at once and would leave the global
    // pointing at a destroyed local.
    pVerdataLoader = nullptr;
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetWidth(), 4);
    EXPECT_EQ(Px(*t, 1, 0), 0x8009);
}

// Damaged static images: clipped to what is valid, or refused.
TEST(Art, DamagedStaticImagesStayInsideTheirBuffers) {
    const uint16_t p = 0x0123, q = p | 0x8000;
    // Rows are clipped one by one. Skip 2 and length 4 in a width of 4 keep two pixels; a table
    // offset of 500 leaves that row blank; a run claiming 9 pixels with two stored gives those
    // two. A width or height of 1025, a height of 0 or a header under eight bytes refuses the
    // image.
    struct Case {
        const char* what;
        std::vector<uint8_t> record;
        int32_t lookup, length;  // -2: as written
        bool image;
        std::vector<std::vector<uint16_t>> rows;  // expected pixels
    } cases[] = {
        {"run past the width",
         StaticRecord(4, 1, {0}, {2, 4, p, p, p, p, 0, 0}),
         -2,
         -2,
         true,
         {{0, 0, q, q}}},
        {"skip past the width",
         StaticRecord(4, 1, {0}, {9, 1, p, 0, 0}),
         -2,
         -2,
         true,
         {{0, 0, 0, 0}}},
        {"row table outside the data",
         StaticRecord(2, 2, {0, 500}, {0, 1, p, 0, 0}),
         -2,
         -2,
         true,
         {{q, 0}, {0, 0}}},
        {"data shorter than its header",
         StaticRecord(2, 3, {0}, {}),
         -2,
         -2,
         true,
         {{0, 0}, {0, 0}, {0, 0}}},
        {"run cut short",
         StaticRecord(4, 2, {0, 0}, {0, 9, p, p}),
         -2,
         -2,
         true,
         {{q, q, 0, 0}, {q, q, 0, 0}}},
        {"length larger than the file",
         StaticRecord(2, 1, {0}, {1, 1, p, 0, 0}),
         0,
         100000,
         true,
         {{0, q}}},
        {"lookup past the end", StaticRecord(2, 1, {0}, {0, 0}), 5000, 14, false, {}},
        {"negative length", StaticRecord(2, 1, {0}, {0, 0}), 0, -14, false, {}},
        {"negative lookup", StaticRecord(2, 1, {0}, {0, 0}), -14, 14, false, {}},
        {"too wide", StaticRecord(1025, 1, {0}, {0, 0}), -2, -2, false, {}},
        {"too tall",
         StaticRecord(2, 1025, std::vector<uint16_t>(1025, 0), {0, 0}),
         -2,
         -2,
         false,
         {}},
        {"no rows", StaticRecord(2, 0, {}, {}), -2, -2, false, {}},
        {"header cut short", {1, 2, 3, 4, 5}, -2, -2, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArtFiles f;
        writer::ArtWriter w;
        w.AddRaw(0x4000, c.record);
        // Just lookup is compared with the marker, so a case that sets its own entry must give
        // both values.
        if (c.lookup != -2) {
            w.SetRawEntry(0x4000, c.lookup, c.length);
        }
        f.Write(w);
        auto loader = f.Open();
        testing::internal::CaptureStderr();
        std::unique_ptr<Texture> t(loader->LoadArt(0x4000));
        const std::string warned = testing::internal::GetCapturedStderr();
        // The batch store's view of the image: decoded the same way, with the same warning,
        // where it cannot be drawn from its runs.
        testing::internal::CaptureStderr();
        std::unique_ptr<Texture> view(loader->ViewStaticArt(0x4000, nullptr));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), warned);
        ASSERT_EQ(t != nullptr, c.image);
        ASSERT_EQ(view != nullptr, c.image);
        // Both pointers have matched c.image by now, so a null here means the refusal was
        // expected.
        if (!t) {
            continue;
        }
        // Larger than every image accepted above (at most 4 x 3), so the comparison also covers
        // pixels around the image.
        const SDL_Rect clip = {0, 0, 8, 4};
        EXPECT_EQ(DrawnBytes(DrawArtOf(*view), 8, 4, 1, 0, clip),
                  DrawnBytes(BlitSurfaceOf(*t), 8, 4, 1, 0, clip));
        ASSERT_EQ(t->GetHeight(), static_cast<int>(c.rows.size()));
        for (size_t y = 0; y < c.rows.size(); ++y) {
            ASSERT_EQ(t->GetWidth(), static_cast<int>(c.rows[y].size()));
            for (size_t x = 0; x < c.rows[y].size(); ++x) {
                EXPECT_EQ(Px(*t, x, y), c.rows[y][x]) << y << "/" << x;
            }
        }
    }
}

TEST(Art, DamagedLandEntriesAndIndexes) {
    ArtFiles f;
    writer::ArtWriter w;
    w.AddLand(0, LandPattern());
    w.AddLand(1, LandPattern());
    // The two tiles fill 4048 bytes. This entry starts at 3024 and needs 2024, so it ends 1000
    // bytes too far and the tile is refused.
    w.SetRawEntry(2, 2024 + 1000, 2024);  // the tile lies partly past the end of art.mul
    w.SetRawEntry(3, 0, -1);              // length is not used for land tiles
    f.Write(w);
    // Four entries of 12 bytes plus 7 bytes. This must happen after Write, which creates the
    // index, and before Open.
    std::filesystem::resize_file(f.index, 4 * 12 + 7);  // a torn last entry is not counted
    auto loader = f.Open();
    EXPECT_EQ(loader->GetCount(), 4u);
    // The captured text is dropped, which keeps an expected warning out of the test output.
    testing::internal::CaptureStderr();
    std::unique_ptr<Texture> past(loader->LoadArt(2));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(past, nullptr);
    std::unique_ptr<Texture> lengthless(loader->LoadArt(3));
    ASSERT_NE(lengthless, nullptr);
    EXPECT_EQ(Px(*lengthless, 21, 0), 0x0400 + 21);
    // The last tile of the file: the 24 bytes read beyond its 2024 come back as zeros.
    std::unique_ptr<Texture> last(loader->LoadArt(1));
    ASSERT_NE(last, nullptr);
    // Row 43 ends at column 22, so this is the tile's last stored pixel and shows that it was read
    // to its end.
    EXPECT_EQ(Px(*last, 22, 43), 0x0400 + 43 * 44 + 22);
}

}  // namespace
