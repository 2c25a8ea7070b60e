#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "TestUtil.h"
#include "loaders/MulFile.h"
#include "loaders/TileDataLoader.h"
#include "writer/TileDataWriter.h"

namespace {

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
        uint64_t offset;
    } cases[] = {{0, 428036}, {31, 429183}, {32, 429224}, {0xBFFF, 2252763}};
    TempDir dir;
    writer::TileDataWriter w;
    for (const Case& c : cases) {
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
    EXPECT_EQ(loader.LoadEntry(63, &e), 1);
    EXPECT_EQ(+e.flags, 0u);
}

}  // namespace
