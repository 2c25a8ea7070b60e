/*
 * Exercises a store of static patches, records that add statics to a map block or remove file
 * statics from it, both in memory and through its file form. The store works as a list with the
 * newest record at the head, and that order shows up in merged blocks, lookups, deletions and
 * saved files. A merge takes two calls in a fixed order: GetNewStaticSize gives the element count,
 * then ApplyPatch fills an array of that length. The file tests build bytes with the writer
 * helpers, then compare them with what Save produces or feed them to Load. A refused load must
 * leave the earlier records in place.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CapturedLog.h"
#include "loaders/LocalMapPatches.h"
#include "writer/ByteWriter.h"
#include "writer/PatchFileWriter.h"

namespace {

// The id GetNewID hands out for a block that has no records; file statics in these tests use small
// ids from 0, so the two ranges stay apart.
constexpr uint32_t kFirstNewId = 0x10000001;

// Fields of packed records are read by value: a reference to one may be misaligned.
template <typename T>
T Copy(T value) {
    return value;
}

// A removal names its target by object id alone, so tile, cell and z stay zero.
StaticPatch Removal(uint16_t bx, uint16_t by, uint32_t objectId) {
    return StaticPatch{PATCH_KIND_REMOVE, objectId, 0, 0, 0, bx, by, 0};
}

// The cell is fixed at x 3, y 4, which MergedStaticsCarryTheirFields checks after a merge.
StaticPatch Addition(uint16_t bx, uint16_t by, uint32_t objectId, uint16_t tile = 0x1234,
                     int16_t z = 0) {
    return StaticPatch{PATCH_KIND_ADD, objectId, tile, 3, 4, bx, by, z};
}

// Starts from a removal in the merged block, so a merge that took an unknown kind for a removal
// would drop a file static and show up in the ids.
StaticPatch OfKind(uint8_t kind, uint32_t objectId) {
    StaticPatch p = Removal(10, 20, objectId);
    p.kind = kind;
    return p;
}

// File statics of a block: static i has object id i, a hue and tile 100 + i.
std::vector<staticinfo> FileStatics(unsigned count) {
    std::vector<staticinfo> statics;
    for (unsigned i = 0; i < count; ++i) {
        // The index is also cast to the 8-bit x, y and z, so counts must stay small for these
        // fields to remain distinct; the tests use at most 5.
        statics.push_back(staticinfo{static_cast<uint16_t>(100 + i), static_cast<uint8_t>(i),
                                     static_cast<uint8_t>(i), static_cast<int8_t>(i), 7, i});
    }
    return statics;
}

// Order matters: each record goes in at the head, so the last of `records` becomes the newest.
void AddAll(LocalMapPatches& store, const std::vector<StaticPatch>& records) {
    for (const StaticPatch& p : records) {
        store.AddPatch(p);
    }
}

// Merges the store into block (10, 20) as the map source does; returns the object ids.
std::vector<uint32_t> Merge(LocalMapPatches& store, unsigned fileCount, int* size, bool* changed) {
    std::vector<staticinfo> in = FileStatics(fileCount);
    *size = store.GetNewStaticSize(static_cast<int>(fileCount), 10, 20, *changed);
    EXPECT_GE(*size, 0);
    // One guard element past the end shows any write outside the merged block.
    std::vector<staticinfo> out(static_cast<size_t>(*size) + 1, staticinfo{});
    // The marker is an id that neither the file statics nor the additions use, so an overwritten
    // guard cannot pass by chance.
    out.back().obj_id = 0xDEADBEEF;
    // The size must come from GetNewStaticSize on the same store and block, because ApplyPatch
    // fills the output only up to the count it is given.
    store.ApplyPatch(10, 20, fileCount, static_cast<unsigned>(*size), in.data(), out.data());
    EXPECT_EQ(Copy(out.back().obj_id), 0xDEADBEEFu);
    std::vector<uint32_t> ids;
    for (int i = 0; i < *size; ++i) {
        ids.push_back(Copy(out[i].obj_id));
    }
    return ids;
}

// The size is counted apart from the merge, so both must treat odd records alike. One removal and
// one addition on 5 statics give 5 - 1 + 1 = 5: the size equals the file's, and only `changed`
// tells that the block differs. Two removals of id 1 count once, giving 4. A removal of id 5,
// where ids end at 4, takes nothing away, yet `changed` is still true, as it is for unknown kinds.
TEST(LocalMapPatches, SizeAndMergeAgreeOnEveryRecord) {
    const uint32_t a1 = kFirstNewId, a2 = kFirstNewId + 1;
    struct Case {
        const char* name;
        unsigned fileCount;
        std::vector<StaticPatch> records;  // in the order added
        bool changed;
        std::vector<uint32_t> merged;
    } cases[] = {
        {"empty store", 5, {}, false, {0, 1, 2, 3, 4}},
        {"one removal, one addition",
         5,
         {Removal(10, 20, 2), Addition(10, 20, a1)},
         true,
         {a1, 0, 1, 3, 4}},
        {"removal of 1 of 4", 4, {Addition(10, 20, a1), Removal(10, 20, 1)}, true, {a1, 0, 2, 3}},
        {"removal only", 3, {Removal(10, 20, 0)}, true, {1, 2}},
        {"additions newest first",
         2,
         {Addition(10, 20, a1), Addition(10, 20, a2)},
         true,
         {a2, a1, 0, 1}},
        {"other blocks", 2, {Removal(11, 20, 0), Addition(10, 21, a1)}, false, {0, 1}},
        {"removal beyond the file statics",
         5,
         {Removal(10, 20, 5), Removal(10, 20, 0xFFFFFFFF)},
         true,
         {0, 1, 2, 3, 4}},
        {"duplicate removals", 5, {Removal(10, 20, 1), Removal(10, 20, 1)}, true, {0, 2, 3, 4}},
        {"unknown kinds", 3, {OfKind(0, 1), OfKind(3, 2), OfKind(255, 0)}, true, {0, 1, 2}},
        {"no file statics", 0, {Removal(10, 20, 0), Addition(10, 20, a1)}, true, {a1}},
        {"everything removed", 2, {Removal(10, 20, 1), Removal(10, 20, 0)}, true, {}},
    };
    for (const Case& c : cases) {
        LocalMapPatches store;
        AddAll(store, c.records);
        int size = -1;
        // Starts as the opposite of the expected value, so the call has to write the flag in both
        // directions; with an empty store it must turn true into false.
        bool changed = !c.changed;
        std::vector<uint32_t> merged = Merge(store, c.fileCount, &size, &changed);
        EXPECT_EQ(size, static_cast<int>(c.merged.size())) << c.name;
        EXPECT_EQ(changed, c.changed) << c.name;
        EXPECT_EQ(merged, c.merged) << c.name;
    }
}

TEST(LocalMapPatches, MergedStaticsCarryTheirFields) {
    LocalMapPatches store;
    store.AddPatch(Addition(10, 20, kFirstNewId, 0x4321, 0x0105));  // only the low byte of z
    store.AddPatch(Addition(10, 20, kFirstNewId + 1, 0x10, -3));
    store.AddPatch(Removal(10, 20, 0));
    std::vector<staticinfo> in = FileStatics(2);
    bool changed = false;
    // Two file statics less one removed, plus two additions, make 3.
    ASSERT_EQ(store.GetNewStaticSize(2, 10, 20, changed), 3);
    std::vector<staticinfo> out(3, staticinfo{});
    store.ApplyPatch(10, 20, 2, 3, in.data(), out.data());
    // Index 0 is the addition made last, index 1 the earlier one, and index 2 the file static with
    // id 1 that survived the removal of id 0.
    EXPECT_EQ(Copy(out[0].tileid), 0x10);
    EXPECT_EQ(Copy(out[0].z), -3);
    EXPECT_EQ(Copy(out[1].tileid), 0x4321);
    EXPECT_EQ(Copy(out[1].x), 3);
    EXPECT_EQ(Copy(out[1].y), 4);
    EXPECT_EQ(Copy(out[1].z), 5);
    EXPECT_EQ(Copy(out[1].hue), 0);
    EXPECT_EQ(Copy(out[1].obj_id), kFirstNewId);
    EXPECT_EQ(Copy(out[2].tileid), Copy(in[1].tileid));  // file statics are copied whole
    EXPECT_EQ(Copy(out[2].hue), 7);
    EXPECT_EQ(Copy(out[2].obj_id), 1u);
}

TEST(LocalMapPatches, MergeNeverWritesPastTheGivenSize) {
    LocalMapPatches store;
    AddAll(store, {Addition(10, 20, kFirstNewId), Addition(10, 20, kFirstNewId + 1)});
    std::vector<staticinfo> in = FileStatics(3);
    std::vector<staticinfo> out(3, staticinfo{});
    out[2].obj_id = 0xDEADBEEF;
    // The full merge would need 2 + 3 = 5 elements. With room for 2, the additions fill it and the
    // file statics are left out, while the third element keeps its marker.
    store.ApplyPatch(10, 20, 3, 2, in.data(), out.data());  // a caller's count too small
    EXPECT_EQ(Copy(out[0].obj_id), kFirstNewId + 1);
    EXPECT_EQ(Copy(out[1].obj_id), kFirstNewId);
    EXPECT_EQ(Copy(out[2].obj_id), 0xDEADBEEFu);
}

TEST(LocalMapPatches, NewIdsFollowTheLargestOfTheBlock) {
    LocalMapPatches store;
    EXPECT_EQ(store.GetNewID(10, 20), kFirstNewId);
    AddAll(store, {Addition(10, 20, 0x10000005), Addition(10, 20, 0x10000001), Removal(10, 20, 3),
                   Addition(11, 20, 0x1000FFFF)});
    // The largest id counts, not the newest: 0x10000001 was added after 0x10000005, and the result
    // is still 0x10000006. The removal of id 3 has no effect on it.
    EXPECT_EQ(store.GetNewID(10, 20), 0x10000006u);
    EXPECT_EQ(store.GetNewID(10, 21), kFirstNewId);
    // The increment carries past the low 16 bits: 0x1000FFFF is followed by 0x10010000.
    EXPECT_EQ(store.GetNewID(11, 20), 0x10010000u);
    // No record can hold a block coordinate of -1, since the helpers take unsigned 16-bit ones, so
    // this answers like an empty block.
    EXPECT_EQ(store.GetNewID(-1, 20), kFirstNewId);
}

// Three records of one block share object id 1. GetPatch and DelPatch match on block and id
// whatever the kind, and each deletion takes out just one record, from the newest back: tile 0x0B,
// then 0x0A, then the removal is left.
TEST(LocalMapPatches, DeleteFindAndClear) {
    LocalMapPatches store;
    AddAll(store, {Removal(10, 20, 1), Addition(10, 20, 1, 0x0A), Addition(10, 20, 1, 0x0B)});
    ASSERT_EQ(store.GetCount(), 3);
    store.DelPatch(10, 20, 2);  // no such id
    store.DelPatch(10, 21, 1);  // no such block
    EXPECT_EQ(store.GetCount(), 3);
    ASSERT_NE(store.GetPatch(10, 20, 1), nullptr);
    EXPECT_EQ(Copy(store.GetPatch(10, 20, 1)->tileid), 0x0B);  // the newest comes first
    store.DelPatch(10, 20, 1);
    EXPECT_EQ(store.GetCount(), 2);
    EXPECT_EQ(Copy(store.GetPatch(10, 20, 1)->tileid), 0x0A);
    store.DelPatch(10, 20, 1);
    EXPECT_EQ(store.GetPatch(10, 20, 1)->kind, PATCH_KIND_REMOVE);
    EXPECT_EQ(store.GetPatch(10, 20, 7), nullptr);
    store.Clear();
    EXPECT_EQ(store.GetCount(), 0);
    EXPECT_EQ(store.GetPatch(10, 20, 1), nullptr);
}

TEST(LocalMapPatches, CheckHeaderIdComparesFourBytes) {
    EXPECT_EQ(CheckHeaderID("CP#1", FILEID_PATCHES), 1);
    // Text after the fourth byte is ignored.
    EXPECT_EQ(CheckHeaderID("CP#1xyz", "CP#1abc"), 1);
    // The first four differ from the id in one position each, so a comparison that skipped a byte
    // would accept one of them; the last shows that case matters.
    for (const char* other : {"XP#1", "CX#1", "CPX1", "CP#2", "cp#1"}) {
        EXPECT_EQ(CheckHeaderID(other, FILEID_PATCHES), 0) << other;
    }
}

// Oldest first. The same new id appears in two blocks, as ids need to differ only within a block,
// and coordinates above 255 need both bytes of their fields.
const std::vector<StaticPatch> kThree = {Removal(10, 20, 1), Addition(10, 20, kFirstNewId, 7, 2),
                                         Addition(300, 400, kFirstNewId, 8, -1)};

std::vector<StaticPatch> Reversed(std::vector<StaticPatch> records) {
    return std::vector<StaticPatch>(records.rbegin(), records.rend());
}

TEST(LocalMapPatches, SaveWritesHeaderThenNewestFirst) {
    TempDir dir;
    LocalMapPatches store;
    AddAll(store, kThree);
    ASSERT_EQ(store.Save((dir / "p.cp").c_str()), 1);
    std::vector<uint8_t> bytes = ReadAll(dir / "p.cp");
    // A 56-byte header and three packed records of 15 bytes: 56 + 3 * 15 = 101.
    ASSERT_EQ(bytes.size(), 101u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "CP#1");
    // Record count 3 and record offset 56, each a little-endian 32-bit number.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 12),
              (std::vector<uint8_t>{3, 0, 0, 0, 56, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 12, bytes.begin() + 56),
              std::vector<uint8_t>(44, 0));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 56, bytes.begin() + 71),
              writer::PatchRecordBytes(kThree[2]));
    writer::PatchFile expected;
    expected.records = Reversed(kThree);
    EXPECT_EQ(bytes, expected.Bytes());
}

// Saving writes newest first and loading pushes each record at the head, so one round trip
// reverses the list. The second save therefore has the records in the order of kThree, oldest
// first.
TEST(LocalMapPatches, LoadPutsEachRecordAtTheHead) {
    TempDir dir;
    LocalMapPatches store;
    AddAll(store, kThree);
    ASSERT_EQ(store.Save((dir / "first.cp").c_str()), 1);

    LocalMapPatches loaded;
    loaded.AddPatch(Addition(1, 1, kFirstNewId));  // replaced by the file's records
    ASSERT_EQ(loaded.Load((dir / "first.cp").c_str()), 1);
    EXPECT_EQ(loaded.GetCount(), 3);
    EXPECT_EQ(loaded.GetPatch(1, 1, kFirstNewId), nullptr);
    ASSERT_EQ(loaded.Save((dir / "second.cp").c_str()), 1);
    writer::PatchFile oldestFirst;
    oldestFirst.records = kThree;
    EXPECT_EQ(ReadAll(dir / "second.cp"), oldestFirst.Bytes());
    const StaticPatch* added = loaded.GetPatch(300, 400, kFirstNewId);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(Copy(added->tileid), 8);
    EXPECT_EQ(Copy(added->z), -1);
}

// The records are found through the header's offset: 56 header bytes and a gap of 5 put them at
// 61. A count of zero or less is a valid empty file, whose load succeeds and still drops the old
// records; the offset is then not held against it, even at -1.
TEST(LocalMapPatches, LoadHonoursTheRecordOffsetAndEmptyCounts) {
    struct Case {
        const char* name;
        int32_t count;
        int32_t offset;
        size_t gap;
        int expectedCount;
    } cases[] = {
        {"records after a gap", 2, 61, 5, 2},
        {"no records", 0, 56, 0, 0},
        {"negative count", -5, 56, 0, 0},
        {"negative count and offset", -1, -1, 0, 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writer::PatchFile file;
        file.records = {Addition(1, 2, kFirstNewId), Removal(1, 2, 0)};
        file.count = c.count;
        file.offset = c.offset;
        file.gap = c.gap;
        writer::WriteFile(dir / "p.cp", file.Bytes());
        LocalMapPatches store;
        store.AddPatch(Removal(5, 5, 5));
        EXPECT_EQ(store.Load((dir / "p.cp").c_str()), 1) << c.name;
        EXPECT_EQ(store.GetCount(), c.expectedCount) << c.name;
        EXPECT_EQ(store.GetPatch(5, 5, 5), nullptr) << c.name;
        EXPECT_EQ(store.GetPatch(1, 2, kFirstNewId) != nullptr, c.expectedCount == 2) << c.name;
    }
}

// The whole file is 56 + 2 * 15 = 86 bytes. Three records would need 101, an offset of 60 would
// end at 90, and a cut to 56 + 29 loses one byte. An offset of -15 would end at 15, inside the
// file, so the end alone cannot refuse it. The huge values would overflow 32-bit sums or products.
TEST(LocalMapPatches, ForeignOrDamagedFilesKeepTheRecords) {
    const std::string unknown = "Unknown Header ID in LocalMapPatches::Load(char *)";
    const std::string damaged = "Damaged patch file ";
    struct Case {
        const char* name;
        std::string id;
        int32_t count;
        int32_t offset;
        size_t truncateTo;  // 0: whole file
        std::string message;
    } cases[] = {
        {"first byte", "XP#1", 2, 56, 0, unknown},
        {"second byte", "CX#1", 2, 56, 0, unknown},
        {"third byte", "CPX1", 2, 56, 0, unknown},
        {"fourth byte", "CP#2", 2, 56, 0, unknown},
        {"short header", "CP#1", 2, 56, 40, unknown},
        {"empty file", "CP#1", 2, 56, 1, unknown},
        {"count beyond the file", "CP#1", 3, 56, 0, damaged},
        {"last record cut", "CP#1", 2, 56, 56 + 29, damaged},
        {"offset beyond the file", "CP#1", 2, 1000, 0, damaged},
        {"offset pushes the records out", "CP#1", 2, 60, 0, damaged},
        {"negative offset", "CP#1", 2, -15, 0, damaged},
        {"huge offset", "CP#1", 2, 0x7FFFFFFF, 0, damaged},
        {"huge count", "CP#1", 0x7FFFFFFF, 56, 0, damaged},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writer::PatchFile file;
        file.id = c.id;
        file.records = {Addition(1, 2, kFirstNewId), Removal(1, 2, 0)};
        file.count = c.count;
        file.offset = c.offset;
        std::vector<uint8_t> bytes = file.Bytes();
        if (c.truncateTo) {
            bytes.resize(c.truncateTo);
        }
        const std::string path = dir / "p.cp";
        writer::WriteFile(path, bytes);
        LocalMapPatches store;
        store.AddPatch(Removal(5, 5, 5));
        CapturedLog log;
        EXPECT_EQ(store.Load(path.c_str()), 0) << c.name;
        EXPECT_EQ(store.GetCount(), 1) << c.name;
        EXPECT_NE(store.GetPatch(5, 5, 5), nullptr) << c.name;
        std::string text = log.Text();
        // rfind with position 0 matches only at the start, so the warning must be the first text
        // logged.
        EXPECT_EQ(text.rfind("Warning (src/loaders/LocalMapPatches.cpp,", 0), 0u) << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << c.name << ": " << text;
        if (c.message == damaged) {
            EXPECT_NE(text.find(path), std::string::npos) << text;
        }
    }
}

TEST(LocalMapPatches, MissingFileAndCountCapAreRefused) {
    TempDir dir;
    LocalMapPatches store;
    store.AddPatch(Removal(5, 5, 5));
    {
        // The inner scope ends this capture before the next one starts, so the two warnings are
        // checked apart.
        CapturedLog log;
        EXPECT_EQ(store.Load((dir / "missing.cp").c_str()), 0);
        EXPECT_NE(log.Text().find("Unknown Header ID"), std::string::npos);
    }
    // A file long enough for its count, but the count is beyond any sane patch set.
    const int32_t count = LocalMapPatches::kMaxFileRecords + 1;
    writer::PatchFile header;
    header.count = count;
    {
        writer::SparseFile file(dir / "big.cp");
        file.WriteAt(0, header.Bytes());
        // The file gets the full length its count calls for, so the length check has nothing to
        // object to and only the cap can refuse it. The cast makes the product 64 bits wide.
        file.SetSize(56 + static_cast<uint64_t>(count) * 15);
    }
    CapturedLog log;
    EXPECT_EQ(store.Load((dir / "big.cp").c_str()), 0);
    EXPECT_EQ(store.GetCount(), 1);
    EXPECT_NE(log.Text().find("Damaged patch file"), std::string::npos);
}

TEST(LocalMapPatches, SaveReportsFilesItCannotWrite) {
    TempDir dir;
    // A missing parent directory and a path that is itself a directory both fail when opened.
    std::vector<std::string> paths = {dir / "no-such-dir/p.cp", dir.path};
    // The device exists on Linux but not on every platform. With buffered output its error may
    // appear only on flush or close, so this case covers failures later than the opening.
    if (std::filesystem::exists("/dev/full")) {
        paths.push_back("/dev/full");  // opens, but every write fails
    }
    LocalMapPatches store;
    AddAll(store, kThree);
    for (const std::string& path : paths) {
        CapturedLog log;
        EXPECT_EQ(store.Save(path.c_str()), 0) << path;
        std::string text = log.Text();
        EXPECT_EQ(text.rfind("Error (src/loaders/LocalMapPatches.cpp,", 0), 0u) << text;
        EXPECT_NE(text.find(path), std::string::npos) << text;
    }
}

}  // namespace
