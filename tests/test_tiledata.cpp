/*
 * Checks that entries written by TileDataWriter come back through cTileDataLoader in both layouts:
 * classic static entries of 37 bytes and newer ones of 41 bytes, whose flags are 64 bits wide.
 * Static entries are also read raw through MulFile at offsets worked out in the tests, so a
 * mistake shared by the writer and the loader would still show. Where a request must be refused,
 * the entry is filled with a marker first and has to come back untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "TestUtil.h"
#include "loaders/MulFile.h"
#include "loaders/TileDataLoader.h"
#include "writer/TileDataWriter.h"

namespace {

// The marker is not zero, so an entry that a failed load merely cleared also counts as changed.
TileDataStaticEntry Marked() {
    TileDataStaticEntry e;
    memset(&e, 0xCD, sizeof e);
    return e;
}

bool Unchanged(const TileDataStaticEntry& e) {
    TileDataStaticEntry m = Marked();
    return memcmp(&e, &m, sizeof e) == 0;
}

TEST(TileData, EntriesAtTheEndsOfTheirGroupsRoundTrip) {
    struct Case {
        unsigned int index;
        // The land part is 512 * (4 + 32 * 26) = 428032 bytes and each static group is 4 + 32 * 37
        // = 1188. Entry 32 opens the second group, at 428032 + 1188 + 4 = 429224; entry 0xBFFF
        // ends exactly at the file size, 2252763 + 37 = 2252800.
        uint64_t offset;
    } cases[] = {{0, 428036}, {31, 429183}, {32, 429224}, {0xBFFF, 2252763}};
    TempDir dir;
    writer::TileDataWriter w;
    for (const Case& c : cases) {
        // The index sits in the low flag bytes and 0xA0 in the top one, so a wrong entry or byte
        // order shows. The height keeps only the low byte: 31 * 7 gives 217, and 0xBFFF * 7 gives
        // 249.
        w.SetStatic(c.index, 0xA0000000u | c.index, static_cast<uint8_t>(c.index * 7), "name");
    }
    w.Write(dir / "tiledata.mul");
    EXPECT_EQ(std::filesystem::file_size(dir / "tiledata.mul"), 2252800u);
    MulFile raw(dir / "tiledata.mul");
    cTileDataLoader loader(dir / "tiledata.mul");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        uint8_t bytes[37];
        raw.ReadAt(c.offset, bytes, sizeof bytes);
        EXPECT_EQ(bytes[0] | bytes[1] << 8, static_cast<int>(c.index & 0xFFFF));
        EXPECT_EQ(bytes[3], 0xA0);
        EXPECT_EQ(bytes[16], static_cast<uint8_t>(c.index * 7));
        EXPECT_EQ(memcmp(bytes + 17, "name", 4), 0);

        TileDataStaticEntry e = Marked();
        ASSERT_EQ(loader.LoadEntry(c.index, &e), 1);
        // Unary plus hands the macro a promoted copy rather than a reference to the field, and
        // makes the height print as a number.
        EXPECT_EQ(+e.flags, 0xA0000000u | c.index);
        EXPECT_EQ(+e.height, static_cast<uint8_t>(c.index * 7));
        EXPECT_EQ(memcmp(&e, bytes, sizeof bytes), 0);
    }
}

TEST(TileData, RefusedRequestsLeaveTheEntryAlone) {
    TempDir dir;
    writer::TileDataWriter w;
    w.SetStatic(40, 1, 2);
    w.Write(dir / "tiledata.mul");  // two groups: entries 0..63
    cTileDataLoader loader(dir / "tiledata.mul");
    struct Case {
        const char* what;
        unsigned int index;
    } cases[] = {{"above 0xBFFF", 0xC000}, {"far above", 0xFFFFFFFFu}, {"past a short file", 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TileDataStaticEntry e = Marked();
        EXPECT_EQ(loader.LoadEntry(c.index, &e), 0);
        EXPECT_TRUE(Unchanged(e));
    }
    EXPECT_EQ(loader.LoadEntry(40, nullptr), 0);
    TileDataStaticEntry e = Marked();
    // Entry 63 was never set, but it belongs to the group written for entry 40, so it loads as
    // zeros.
    EXPECT_EQ(loader.LoadEntry(63, &e), 1);
    EXPECT_EQ(+e.flags, 0u);
}

// Offsets computed here from the layout's sizes: land part 512 * (4 + 32 * 30), static
// groups 4 + 32 * 41.
uint64_t NewerStaticOffset(unsigned int i) {
    // The high bits choose the group and the low five the slot: 32 gives 493568 + 1316 + 4 =
    // 494888.
    return 493568ull + (i >> 5) * 1316ull + 4 + (i & 31) * 41ull;
}

TEST(TileData, NewerLayoutEntriesRoundTripWithTheirLow32BitFlags) {
    const unsigned int indices[] = {0, 31, 32, 0xBFFF, 0xC000, 0xFFFF};
    TempDir dir;
    writer::TileDataWriter w(writer::TileDataWriter::Layout::Newer);
    for (unsigned int i : indices) {
        // The high flag word is 5 in the file, but the loaded entry keeps only the low 32 bits.
        w.SetStatic(i, 0x0000000500000000ull | 0xA0000000u | i, static_cast<uint8_t>(i * 7 + 1),
                    "name");
    }
    w.Write(dir / "tiledata.mul");
    EXPECT_EQ(std::filesystem::file_size(dir / "tiledata.mul"), 3188736u);
    MulFile raw(dir / "tiledata.mul");
    cTileDataLoader loader(dir / "tiledata.mul");
    EXPECT_EQ(loader.Layout(), TileDataLayout::Newer);
    for (unsigned int i : indices) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cTileDataLoader::StaticOffset(i, TileDataLayout::Newer), NewerStaticOffset(i));
        uint8_t bytes[41];
        raw.ReadAt(NewerStaticOffset(i), bytes, sizeof bytes);
        EXPECT_EQ(bytes[0] | bytes[1] << 8, static_cast<int>(i & 0xFFFF));
        EXPECT_EQ(bytes[4], 5);  // high flags
        EXPECT_EQ(bytes[20], static_cast<uint8_t>(i * 7 + 1));
        EXPECT_EQ(memcmp(bytes + 21, "name", 4), 0);

        TileDataStaticEntry e = Marked();
        ASSERT_EQ(loader.LoadEntry(i, &e), 1);
        EXPECT_EQ(+e.flags, 0xA0000000u | i);
        EXPECT_EQ(+e.height, static_cast<uint8_t>(i * 7 + 1));
        // The newer entry has four more flag bytes than the loaded struct, so the fields are
        // compared one by one instead of as a block.
        EXPECT_EQ(memcmp(e.unknown2, "name", 4), 0);
    }
    // This layout runs up to 0xFFFF, where the classic one stops at 0xBFFF.
    TileDataStaticEntry e = Marked();
    EXPECT_EQ(loader.LoadEntry(0x10000, &e), 0);
    EXPECT_TRUE(Unchanged(e));
}

// Land entries carry the texture id after the flags: 26-byte entries with 32-bit flags,
// or 30-byte entries with 64-bit flags.
TEST(TileData, LandTextureIdsAreReadInBothLayouts) {
    using Layout = writer::TileDataWriter::Layout;
    struct Case {
        Layout layout;
        TileDataLayout read;
        // Slot 31 of group 511. Adding one entry's length gives the end of the land part: 428006 +
        // 26 = 428032 classic, 493538 + 30 = 493568 newer.
        uint64_t lastLandOffset;  // land entry 0x3FFF
    } const cases[] = {{Layout::Classic, TileDataLayout::Classic, 511 * 836 + 4 + 31 * 26},
                       {Layout::Newer, TileDataLayout::Newer, 511 * 964 + 4 + 31 * 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read == TileDataLayout::Newer ? "newer" : "classic");
        TempDir dir;
        writer::TileDataWriter w(c.layout);
        // With all flag bits set, an id read from inside the flags would come out as 0xFFFF
        // instead of 0x1234.
        w.SetLand(0, 0xFFFFFFFFFFFFFFFFull, 0x1234, "first");
        w.SetLand(31, 1, 0x0031);
        w.SetLand(32, 1, 0x0032);
        w.SetLand(0x3FFF, 0xFFFFFFFFFFFFFFFFull, 0xBEEF, "last");
        w.SetStatic(5, 0xFFFFFFFFu, 9);
        w.Write(dir / "tiledata.mul");
        EXPECT_EQ(cTileDataLoader::LandOffset(0x3FFF, c.read), c.lastLandOffset);
        cTileDataLoader loader(dir / "tiledata.mul");
        EXPECT_EQ(loader.Layout(), c.read);
        std::vector<uint16_t> ids = loader.LandTextureIds();
        ASSERT_EQ(ids.size(), 0x4000u);
        EXPECT_EQ(ids[0], 0x1234);
        EXPECT_EQ(ids[1], 0);
        EXPECT_EQ(ids[31], 0x31);
        EXPECT_EQ(ids[32], 0x32);
        EXPECT_EQ(ids[0x3FFF], 0xBEEF);
        TileDataStaticEntry e = Marked();
        ASSERT_EQ(loader.LoadEntry(5, &e), 1);
        EXPECT_EQ(+e.height, 9);
    }
}

// The size alone tells the layouts apart; a short file gives texture ids of 0 past its end.
TEST(TileData, LayoutIsDetectedBySize) {
    // The sizes 3188735 and 3188736 sit on either side of the switch: a file one byte short of the
    // full newer size counts as classic.
    struct Case {
        uint64_t size;
        TileDataLayout layout;
    } const cases[] = {{0, TileDataLayout::Classic},
                       {2252800, TileDataLayout::Classic},
                       {3188735, TileDataLayout::Classic},
                       {3188736, TileDataLayout::Newer},
                       {4000000, TileDataLayout::Newer}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        TempDir dir;
        std::string path = dir / "tiledata.mul";
        std::ofstream(path).close();
        // Growing a file this way fills it with zero bytes, so every texture id must be 0
        // whichever layout is detected.
        std::filesystem::resize_file(path, c.size);
        cTileDataLoader loader(path);
        EXPECT_EQ(loader.Layout(), c.layout);
        std::vector<uint16_t> ids = loader.LandTextureIds();
        EXPECT_EQ(std::count(ids.begin(), ids.end(), 0), 0x4000);
    }
    // Capturing stderr keeps anything printed about the absent file out of the test output.
    testing::internal::CaptureStderr();
    cTileDataLoader missing("/nonexistent/tiledata.mul");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(missing.LandTextureIds(), std::vector<uint16_t>(0x4000, 0));
}

}  // namespace
