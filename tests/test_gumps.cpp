/*
 * Checks how cGumpLoader decodes run-length coded images into 16-bit textures. Each test writes an
 * art file and its index to a temporary directory, builds the loader on them, and compares the
 * texture with the runs it wrote. The index's extra value gives the size, a table gives the start
 * of each row, and the runs fill the row. Further tests cover unusable index entries, damaged
 * data, replacement through the global pVerdataLoader and the global count of texture memory.
 */
#include <gtest/gtest.h>

#include "TestUtil.h"
#include "loaders/GumpLoader.h"
#include "loaders/Texture.h"
#include "loaders/VerdataLoader.h"
#include "renderer/screen/SDLScreen.h"
#include "writer/ByteWriter.h"
#include "writer/GumpWriter.h"
#include "writer/VerdataWriter.h"

namespace {

using writer::GumpImage;
using writer::GumpRun;

// dir comes first because both paths are built from it. Declare this before the loader in a test,
// so that the directory outlives the loader.
struct GumpFiles {
    TempDir dir;
    std::string art = dir / "gumpart.mul";
    std::string idx = dir / "gumpidx.mul";
};

// The pitch is in bytes and may exceed width * 2, so the row is found on a byte pointer before the
// cast to 16-bit pixels. x and y are not checked.
uint16_t Pixel(const Texture& t, int x, int y) {
    const uint8_t* row = static_cast<const uint8_t*>(t.surface->pixels) + y * t.surface->pitch;
    return reinterpret_cast<const uint16_t*>(row)[x];
}

// Every pixel of the texture, row by row.
std::vector<uint16_t> Pixels(const Texture& t) {
    std::vector<uint16_t> all;
    for (int y = 0; y < t.GetHeight(); ++y) {
        for (int x = 0; x < t.GetWidth(); ++x) {
            all.push_back(Pixel(t, x, y));
        }
    }
    return all;
}

// LoadGump hands over ownership of the texture; a null result becomes an empty pointer.
std::unique_ptr<Texture> Load(cGumpLoader& loader, int id) {
    return std::unique_ptr<Texture>(loader.LoadGump(id));
}

TEST(Gumps, SizeComesFromExtra) {
    GumpFiles f;
    writer::GumpWriter w;
    w.Add(0, writer::SolidGump(16, 32, 0x1234));
    w.Write(f.art, f.idx);
    // The width sits in the high 16 bits and the height in the low ones: 16 << 16 | 32 =
    // 0x00100020.
    ASSERT_EQ(writer::GumpExtra(16, 32), 0x00100020);
    cGumpLoader loader(f.art, f.idx);
    auto t = Load(loader, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetWidth(), 16);
    EXPECT_EQ(t->GetHeight(), 32);
    EXPECT_EQ(t->surface->format->BitsPerPixel, 16);
    EXPECT_EQ(Pixels(*t), std::vector<uint16_t>(16 * 32, 0x1234));
}

TEST(Gumps, RunsFillTheirColumnsAndOddWidthsAreMadeEven) {
    GumpFiles f;
    writer::GumpWriter w;
    w.Add(0, GumpImage{8, 1, {{GumpRun{0x7C00, 3}, GumpRun{0x001F, 5}}}});
    // Each row's runs add up to 7, but the texture is made 8 wide, so a column of 0 closes every
    // row in the expected pixels.
    w.Add(1, GumpImage{7, 2, {{GumpRun{0x0001, 7}}, {GumpRun{0, 2}, GumpRun{0x7FFF, 5}}}});
    w.Write(f.art, f.idx);
    cGumpLoader loader(f.art, f.idx);
    auto even = Load(loader, 0);
    ASSERT_NE(even, nullptr);
    EXPECT_EQ(Pixels(*even), (std::vector<uint16_t>{0x7C00, 0x7C00, 0x7C00, 0x001F, 0x001F, 0x001F,
                                                    0x001F, 0x001F}));
    auto odd = Load(loader, 1);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->GetWidth(), 8);
    EXPECT_EQ(Pixels(*odd),
              (std::vector<uint16_t>{1, 1, 1, 1, 1, 1, 1, 0,  //
                                     0, 0, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0}));
}

TEST(Gumps, SizeLimit) {
    struct Case {
        uint16_t width, height;
        bool decoded;
    } cases[] = {{1024, 2, true}, {2, 1024, true}, {1025, 2, false}, {2, 1025, false}};
    GumpFiles f;
    writer::GumpWriter w;
    for (size_t i = 0; i < 4; ++i) {
        w.Add(static_cast<uint32_t>(i), writer::SolidGump(cases[i].width, cases[i].height, 9));
    }
    w.Write(f.art, f.idx);
    cGumpLoader loader(f.art, f.idx);
    for (size_t i = 0; i < 4; ++i) {
        auto t = Load(loader, static_cast<int>(i));
        EXPECT_EQ(t != nullptr, cases[i].decoded) << cases[i].width << "x" << cases[i].height;
        // CheckGump accepts all four, since it does not apply the size limit; only LoadGump
        // refuses a side of 1025.
        EXPECT_TRUE(loader.CheckGump(static_cast<int>(i)));
        if (t) {
            EXPECT_EQ(Pixel(*t, cases[i].width - 1, cases[i].height - 1), 9);
        }
    }
}

TEST(Gumps, IdsWithoutAnImage) {
    GumpFiles f;
    writer::GumpWriter w;
    w.Add(0, writer::SolidGump(2, 2, 1));
    // Entry 1 has the offset -1 and entry 3 another negative one. The ids tried below add those
    // just outside the table, -1 and 4, and one far beyond it.
    w.files.SetRawEntry(1, -1, 20, writer::GumpExtra(2, 2));
    w.files.SetRawEntry(2, 1 << 20, 20, writer::GumpExtra(2, 2));  // past the end of the file
    w.files.SetRawEntry(3, -7, 20, writer::GumpExtra(2, 2));
    w.Write(f.art, f.idx);
    cGumpLoader loader(f.art, f.idx);
    ASSERT_EQ(loader.GetCount(), 4u);
    EXPECT_TRUE(loader.CheckGump(0));
    for (int id : {-1, 1, 2, 3, 4, 1 << 30}) {
        EXPECT_FALSE(loader.CheckGump(id)) << id;
        EXPECT_EQ(Load(loader, id), nullptr) << id;
    }
}

TEST(Gumps, VerdataReplacementTakesThePlaceOfTheIndex) {
    GumpFiles f;
    writer::GumpWriter w;
    w.Add(0, writer::SolidGump(2, 2, 0x1111));
    w.Add(1, writer::SolidGump(2, 2, 0x2222));
    w.Write(f.art, f.idx);
    // Verdata: one entry for gump 1, one for art 0 (which must not answer for gumps).
    std::vector<uint8_t> image = writer::GumpBytes(writer::SolidGump(4, 1, 0x3333));
    writer::VerdataWriter v;
    v.Add(VERDATA_FILE_GUMP, 1, image, writer::GumpExtra(4, 1));
    // This carries the same pixels under the same number as gump 0, so a lookup that ignored the
    // file kind would return 0x3333 there instead of 0x1111.
    v.Add(VERDATA_FILE_ART, 0, image, writer::GumpExtra(4, 1));
    v.Write(f.dir / "verdata.mul");
    cVerdataLoader verdata(f.dir / "verdata.mul");
    pVerdataLoader = &verdata;
    cGumpLoader loader(f.art, f.idx);
    auto replaced = Load(loader, 1);
    auto own = Load(loader, 0);
    // Cleared before the assertions, because a failing ASSERT returns at once and would leave the
    // global pointing at a destroyed local.
    pVerdataLoader = nullptr;
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(Pixels(*replaced), std::vector<uint16_t>(4, 0x3333));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(Pixels(*own), std::vector<uint16_t>(4, 0x1111));
}

// A run is clipped to what is left of its row: after three pixels of 5, the run of 900 gives one
// 6. In the short row, one 5 is followed by the next row's run of four 6s, cut to three; row 1
// then starts at its own table offset and reads that run in full. Pixels that no run reaches stay
// 0.
TEST(Gumps, DamagedImagesStayInsideTheTexture) {
    struct Case {
        const char* what;
        GumpImage image;
        std::vector<uint16_t> expected;
    } cases[] = {
        {"run past the width is clipped",
         GumpImage{4, 1, {{GumpRun{5, 3}, GumpRun{6, 900}}}},
         {5, 5, 5, 6}},
        {"runs of count 0 do not advance",
         GumpImage{2, 1, {std::vector<GumpRun>(50, {7, 0})}},
         {0, 0}},
        {"short row reads on into the next row's runs",
         GumpImage{4, 2, {{GumpRun{5, 1}}, {GumpRun{6, 4}}}},
         {5, 6, 6, 6, 6, 6, 6, 6}},
        {"zero count then colour", GumpImage{2, 1, {{GumpRun{7, 0}, GumpRun{8, 2}}}}, {8, 8}},
    };
    for (const Case& c : cases) {
        GumpFiles f;
        writer::GumpWriter w;
        w.Add(0, c.image);
        w.Write(f.art, f.idx);
        cGumpLoader loader(f.art, f.idx);
        auto t = Load(loader, 0);
        ASSERT_NE(t, nullptr) << c.what;
        EXPECT_EQ(Pixels(*t), c.expected) << c.what;
    }
}

TEST(Gumps, RowTableAndRunsOutsideTheFile) {
    GumpFiles f;
    writer::GumpWriter w;
    // Image 0: row 1 starts far past the end of the file; row 0 is decoded.
    std::vector<uint8_t> bad = writer::GumpBytes(writer::SolidGump(2, 2, 3));
    writer::ByteWriter patch;
    patch.bytes = bad;
    // The row table has four bytes per row, so byte 4 is the entry of row 1. That row stays 0
    // while row 0 keeps its pixels.
    patch.patch32(4, 0xFFFFFFFF);
    w.files.Add(0, patch.bytes, writer::GumpExtra(2, 2));
    // Image 1: its size claims more rows than the file holds for its row table.
    w.files.Add(1, writer::GumpBytes(writer::SolidGump(2, 1, 3)), writer::GumpExtra(2, 1000));
    // Image 2: the file ends inside its run data.
    std::vector<uint8_t> cut = writer::GumpBytes(GumpImage{4, 1, {{GumpRun{4, 2}, GumpRun{5, 2}}}});
    // Added last so that the cut falls at the end of the art file. The first run gives 4, 4; the
    // second is incomplete and leaves 0, 0.
    cut.resize(cut.size() - 2);
    w.files.Add(2, cut, writer::GumpExtra(4, 1));
    w.Write(f.art, f.idx);
    cGumpLoader loader(f.art, f.idx);
    auto first = Load(loader, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Pixels(*first), (std::vector<uint16_t>{3, 3, 0, 0}));
    // An image whose row table does not fit in the file is refused as a whole, unlike one with a
    // single bad row.
    EXPECT_EQ(Load(loader, 1), nullptr);
    auto last = Load(loader, 2);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(Pixels(*last), (std::vector<uint16_t>{4, 4, 0, 0}));
}

TEST(Gumps, ZeroSizeGivesNoImage) {
    GumpFiles f;
    writer::GumpWriter w;
    // The entries do have data bytes, so it is the zero width or height that makes LoadGump return
    // null.
    w.files.Add(0, {0, 0, 0, 0}, writer::GumpExtra(0, 1));
    w.files.Add(1, {0, 0, 0, 0}, writer::GumpExtra(1, 0));
    w.Write(f.art, f.idx);
    cGumpLoader loader(f.art, f.idx);
    EXPECT_EQ(Load(loader, 0), nullptr);
    EXPECT_EQ(Load(loader, 1), nullptr);
}

TEST(Gumps, TexturesAreReleasedFromTheMemoryCount) {
    GumpFiles f;
    writer::GumpWriter w;
    w.Add(0, writer::SolidGump(7, 3, 1));
    w.Write(f.art, f.idx);
    cGumpLoader loader(f.art, f.idx);
    // The counter is global, so only the difference is compared. The inner scope destroys the
    // texture before the last check.
    int before = texture_mem;
    {
        auto t = Load(loader, 0);
        ASSERT_NE(t, nullptr);
        // Width 7 is made 8, at 2 bytes a pixel over 3 rows: 48 bytes.
        EXPECT_EQ(texture_mem - before, 8 * 2 * 3);
    }
    EXPECT_EQ(texture_mem, before);
}

}  // namespace
