/*
 * Checks the low-level file readers and the Cache template. The file tests write small files with
 * the writer helpers into a temporary directory and read them back through the loaders, mostly
 * probing what happens where data is short or absent: zeros, empty results or a false return. The
 * Cache tests count live objects through Counted to see who destroys what.
 */
#include <gtest/gtest.h>

#include "TestUtil.h"
#include "loaders/ByteReader.h"
#include "loaders/MulFile.h"
#include "loaders/MulIndex.h"
#include "loaders/VerdataLoader.h"
#include "renderer/world/Cache.h"
#include "writer/ByteWriter.h"

namespace {

TEST(ByteReader, ReadsLittleEndianAndFailsStickyAtTheEnd) {
    const uint8_t data[] = {0x01, 0x02, 0x03, 0x04, 0xFF};
    ByteReader r(data, sizeof data);
    EXPECT_EQ(r.u16le(), 0x0201);
    EXPECT_EQ(r.u16le(), 0x0403);
    // A read that does not fit returns 0 and marks the reader as failed. The i8 below then gives 0
    // as well, although the byte 0xFF is still unread.
    EXPECT_EQ(r.u32le(), 0u);  // only one byte left
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.i8(), 0);
    EXPECT_FALSE(r.seek(6));
}

TEST(MulFile, ShortReadsAreZeroFilledAndDoNotSpoilLaterReads) {
    TempDir dir;
    writer::WriteFile(dir / "f", {1, 2, 3, 4});
    MulFile f(dir / "f");
    ASSERT_TRUE(f.IsOpen());
    uint8_t buf[6];
    // The filler makes untouched bytes visible: the zeros expected below must have been written by
    // ReadAt.
    memset(buf, 0xAA, sizeof buf);
    // The result counts the bytes really read, 2 of the 6 asked for.
    EXPECT_EQ(f.ReadAt(2, buf, 6), 2u);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 6), (std::vector<uint8_t>{3, 4, 0, 0, 0, 0}));
    EXPECT_EQ(f.ReadAt(100, buf, 2), 0u);
    EXPECT_EQ(f.ReadAt(0, buf, 1), 1u);
    EXPECT_EQ(buf[0], 1);
    // Unlike ReadAt, ReadRecord does not pad: byte 3 exists and byte 4 does not, so the whole
    // record comes back empty.
    EXPECT_TRUE(f.ReadRecord(3, 2).empty());
    EXPECT_TRUE(f.ReadRecord(-1, 2).empty());
    EXPECT_EQ(f.ReadRecord(1, 3), (std::vector<uint8_t>{2, 3, 4}));
}

// A view is the file's bytes, and where the file falls short zeros, also in a spare
// buffer that held a longer record before.
TEST(MulFile, ViewsPastTheEndAreZeroFilledInAReusedBuffer) {
    TempDir dir;
    writer::WriteFile(dir / "f", {1, 2, 3, 4});
    MulFile f(dir / "f");
    std::vector<uint8_t> spare(16, 0xAA);
    // Both calls must return the same address, or the two pointers would not form a range.
    EXPECT_EQ(std::vector<uint8_t>(f.View(1, 3, spare), f.View(1, 3, spare) + 3),
              (std::vector<uint8_t>{2, 3, 4}));
    spare.assign(16, 0xAA);
    const uint8_t* past = f.View(2, 5, spare);
    EXPECT_EQ(std::vector<uint8_t>(past, past + 5), (std::vector<uint8_t>{3, 4, 0, 0, 0}));
    const uint8_t* outside = f.View(9, 3, spare);
    EXPECT_EQ(std::vector<uint8_t>(outside, outside + 3), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(MulIndex, EntriesPastTheEndReadAsEmpty) {
    TempDir dir;
    writer::IndexedFileWriter w;
    // Only id 1 is added, which leaves id 0 as a gap inside the index and id 2 beyond its end.
    w.Add(1, {9, 9, 9}, 77);
    w.Write(dir / "data", dir / "idx");
    MulFile idx(dir / "idx");
    MulIndexEntry e;
    ASSERT_TRUE(ReadIndexEntry(idx, 1, e));
    EXPECT_EQ(e.lookup, 0);
    EXPECT_EQ(e.length, 3);
    EXPECT_EQ(e.extra, 77);
    // A gap reads successfully but counts as not present; past the end the read itself fails.
    ASSERT_TRUE(ReadIndexEntry(idx, 0, e));
    EXPECT_FALSE(IndexEntryPresent(e));
    EXPECT_FALSE(ReadIndexEntry(idx, 2, e));
    EXPECT_FALSE(IndexEntryPresent(e));
}

// Lays out a count followed by five 32-bit fields per entry. The count is passed separately so
// that a test can claim more entries than the file holds.
std::vector<uint8_t> VerdataFile(const std::vector<stVerdataEntry>& entries, uint32_t count) {
    writer::ByteWriter w;
    w.u32(count);
    for (const stVerdataEntry& e : entries) {
        w.u32(e.file).u32(e.block).i32(e.lookup).i32(e.length).i32(e.extra);
    }
    return w.bytes;
}

TEST(Verdata, LastMatchWinsAndFileIdsAreSeparate) {
    TempDir dir;
    writer::WriteFile(
        dir / "verdata.mul",
        VerdataFile({{4, 0x1234, 10, 20, 1}, {12, 5, 30, 40, 2}, {4, 0x1234, 50, 60, 3}}, 3));
    cVerdataLoader v(dir / "verdata.mul");
    stVerdataPatch p = v.FindPatch(4, 0x1234);
    ASSERT_NE(p.file, nullptr);
    EXPECT_EQ(p.lookup, 50);
    EXPECT_EQ(p.length, 60);
    EXPECT_EQ(p.extra, 3);
    // Block 5 is patched for file 12 only, so asking for it under file 4 finds nothing.
    EXPECT_EQ(v.FindPatch(4, 5).file, nullptr);
    EXPECT_EQ(v.FindPatch(12, 5).lookup, 30);
}

TEST(Verdata, DamagedOrMissingTablesHandOutOnlyEntriesReallyRead) {
    TempDir dir;
    writer::WriteFile(dir / "v", VerdataFile({{4, 1, 0, 0, 0}}, 1000000));
    cVerdataLoader big(dir / "v");
    EXPECT_EQ(big.GetCount(), 1u);
    EXPECT_NE(big.FindPatch(4, 1).file, nullptr);
    cVerdataLoader missing(dir / "none");
    EXPECT_EQ(missing.GetCount(), 0u);
    EXPECT_EQ(missing.FindPatch(4, 1).file, nullptr);
}

// The counter is borrowed and must outlive the object, whose destructor still writes to it.
struct Counted {
    explicit Counted(int* counter) : alive(counter) { ++*alive; }
    ~Counted() { --*alive; }
    int* alive;
};

TEST(Cache, EvictsFirstInFirstOutKeepingLimitPlusOne) {
    int alive = 0;
    {
        Cache<Counted> c;
        c.setLimit(2);
        c.setCacheSize(10);
        c.setOwning(true);
        for (uint32_t id : {1u, 2u, 3u}) {
            c.addEntry(id, new Counted(&alive));
        }
        EXPECT_EQ(alive, 3);            // limit + 1
        EXPECT_NE(c.find(1), nullptr);  // a hit does not touch the order
        // Inserting a fourth entry evicts id 1, the oldest, even though it was just looked up.
        c.addEntry(4, new Counted(&alive));
        EXPECT_EQ(c.find(1), nullptr);
        EXPECT_NE(c.find(2), nullptr);
        EXPECT_EQ(alive, 3);
        // Lives on the stack, so an owning cache that accepted it would later delete memory that
        // was never allocated with new. With 10 slots the highest usable id is 9.
        Counted refused(&alive);
        c.addEntry(10, &refused);  // beyond the slots: stays with the caller
        EXPECT_EQ(c.find(10), nullptr);
        EXPECT_EQ(c.held(), 3u);
    }
    // The three entries still held were destroyed together with the cache.
    EXPECT_EQ(alive, 0);
}

TEST(Cache, NonOwningCacheEmptiesSlotsWithoutDestroying) {
    int alive = 0;
    // Stack objects again: eviction may only forget the pointer, so all three stay alive.
    Counted a(&alive), b(&alive), d(&alive);
    Cache<Counted> c;  // default limit 1: two held, the third insertion evicts the first
    c.setCacheSize(4);
    c.addEntry(0, &a);
    c.addEntry(1, &b);
    c.addEntry(2, &d);
    EXPECT_EQ(c.find(0), nullptr);
    EXPECT_EQ(c.find(2), &d);
    EXPECT_EQ(alive, 3);
}

}  // namespace
