/*
 * Checks how UOMapLoader reads terrain blocks and statics, and how it merges edits kept in a patch
 * store. Tests build a world with writer::MapWriter, write it as a map, statics and index file in
 * a temporary directory, sometimes damage or remove a file, and then open a loader on the three
 * paths. The patching tests hand the loader a fake store that records the calls it gets, so both
 * the merged result and the forwarded calls can be compared. The last tests cover the written
 * file's disk use and the block dimensions of the facets.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>

#include "TestUtil.h"
#include "loaders/MulFile.h"
#include "loaders/UOMap.h"
#include "writer/ByteWriter.h"
#include "writer/MapWriter.h"

namespace {

// The three files of one world in a directory of their own. `dir` has to stay the first member,
// because the paths below are initialised from it in declaration order. Write must come before
// Open, and Open may be called repeatedly to read the same files under different geometries.
struct MapFiles {
    TempDir dir;
    std::string map = dir / "map0.mul";
    std::string statics = dir / "statics0.mul";
    std::string index = dir / "staidx0.mul";

    void Write(const writer::MapWriter& w) { w.Write(map, statics, index); }
    std::unique_ptr<UOMapLoader> Open(int mapNumber = 1) {
        return std::make_unique<UOMapLoader>(map.c_str(), statics.c_str(), index.c_str(),
                                             mapNumber);
    }
    // Picked by argument type: a plain int is a map number, whose size does not depend on the
    // file, while a Facet lets the file's size decide where the facet has two widths.
    std::unique_ptr<UOMapLoader> Open(Facet facet) {
        return std::make_unique<UOMapLoader>(map.c_str(), statics.c_str(), index.c_str(), facet);
    }
};

// Tests prefill the output with a nonzero byte such as 0xAB, so that a loader which leaves the
// block untouched is not mistaken for one that zeroes it.
MulBlock Filled(uint8_t value) {
    MulBlock b;
    memset(&b, value, sizeof b);
    return b;
}

// Compares the whole struct, so leftovers of the prefill outside the cells count as well.
bool AllZero(const MulBlock& b) {
    static const MulBlock zero{};
    return memcmp(&b, &zero, sizeof b) == 0;
}

TEST(UOMap, BlocksAreNumberedColumnByColumnAtTheEndsOfTheRange) {
    // A block takes 196 bytes, its cells starting 4 bytes in, so the offset is (bx * height + by)
    // * 196 + 4. Block (1, 0) of map 1, 512 blocks high, is number 512: 512 * 196 + 4 = 100356.
    // Map 2 is 200 blocks high, so (0, 199) gives 199 * 196 + 4 = 39008.
    struct Case {
        int mapNumber, bx, by;
        uint64_t offset;  // of the block's first cell in the map file
    } cases[] = {
        {1, 0, 0, 4},
        {1, 0, 1, 200},
        {1, 1, 0, 100356},
        {1, 767, 511, 77070144},
        {2, 287, 199, 11289408},
        {2, 0, 199, 39008},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mapNumber << ": " << c.bx << "/" << c.by);
        MapFiles f;
        writer::MapWriter w(c.mapNumber);
        w.SetCell(c.bx * 8 + 1, c.by * 8 + 2, 0xBEEF, -7);  // cell (1, 2): record 17
        f.Write(w);
        // Reading the raw bytes first pins the layout itself; a round trip alone would also pass
        // if writer and loader shared the same wrong numbering.
        MulFile raw(f.map);
        uint8_t cell[3];
        raw.ReadAt(c.offset + 17 * 3, cell, 3);
        // A cell is three bytes: the tile id with its low byte first, then a signed height.
        EXPECT_EQ(cell[0] | cell[1] << 8, 0xBEEF);
        EXPECT_EQ(static_cast<int8_t>(cell[2]), -7);

        auto loader = f.Open(c.mapNumber);
        MulBlock b = Filled(0xAB);
        loader->LoadMapBlock(c.bx, c.by, &b);
        // The unary plus passes a promoted copy of the field, so a failing 8-bit value is printed
        // as a number and not as a character.
        EXPECT_EQ(+b.cells[17].tileid, 0xBEEF);
        EXPECT_EQ(+b.cells[17].z, -7);
        EXPECT_EQ(+b.cells[0].tileid, 0);
    }
}

TEST(UOMap, BlocksOutsideTheMapAreZeroAndHaveNoStatics) {
    struct Case {
        // One step past each edge. Both coordinates need their own check: (0, 512) on map 1 would
        // compute block number 512, which belongs to block (1, 0).
        int mapNumber, bx, by;
    } cases[] = {{1, -1, 0}, {1, 0, 512}, {1, 768, 0}, {2, 288, 0}, {2, 0, 200}, {2, 0, -1}};
    MapFiles f;
    writer::MapWriter w(1);
    w.FillBlock(0, 0, 5, 5);
    w.AddStatic(0, 0, 0, 1);
    f.Write(w);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mapNumber << ": " << c.bx << "/" << c.by);
        auto loader = f.Open(c.mapNumber);
        MulBlock b = Filled(0xAB);
        loader->LoadMapBlock(c.bx, c.by, &b);
        EXPECT_TRUE(AllZero(b));
        // When there is no array the caller's count is left as it was, so callers must test the
        // pointer before using the count.
        int count = 42;
        EXPECT_EQ(loader->LoadStatics(c.bx, c.by, count), nullptr);
        EXPECT_EQ(count, 42);
    }
}

TEST(UOMap, StaticsRoundTripWithObjectIdsInFileOrder) {
    MapFiles f;
    writer::MapWriter w;
    // World x 31 and y 32 fall in block (3, 4) at cell (7, 0). The loader returns cell positions
    // within the block, not world positions.
    w.AddStatic(8 * 3 + 7, 8 * 4 + 0, -12, 0x1234, 0x0456);
    w.AddStatic(8 * 3 + 0, 8 * 4 + 6, 100, 0xFFFF, 0);
    w.AddStatic(8 * 9, 8 * 9, 1, 2);  // another block
    f.Write(w);
    auto loader = f.Open();
    int count = 0;
    // The caller owns the returned array and frees it with delete[], hence the array form of
    // unique_ptr.
    std::unique_ptr<staticinfo[]> s(loader->LoadStatics(3, 4, count));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(+s[0].tileid, 0x1234);
    EXPECT_EQ(+s[0].x, 7);
    EXPECT_EQ(+s[0].y, 0);
    EXPECT_EQ(+s[0].z, -12);
    EXPECT_EQ(+s[0].hue, 0x0456);
    // The object id of a file static is its position in the block's list; DelObject takes the same
    // number.
    EXPECT_EQ(+s[0].obj_id, 0u);
    EXPECT_EQ(+s[1].tileid, 0xFFFF);
    EXPECT_EQ(+s[1].y, 6);
    EXPECT_EQ(+s[1].z, 100);
    EXPECT_EQ(+s[1].obj_id, 1u);
    // Blocks the writer left alone say "no statics".
    count = 42;
    EXPECT_EQ(loader->LoadStatics(3, 5, count), nullptr);
    EXPECT_EQ(count, 42);
}

// Statics counts from the index entry, including damaged entries. The statics file holds
// three records (21 bytes) of tiles 10, 11, 12.
TEST(UOMap, StaticsCountsFollowTheIndexAndStayInsideTheFiles) {
    // Kept apart from an expected count of 0: an entry of length 0 yields an array with no
    // records, whereas a refused entry yields a null pointer.
    const int kNull = -1;
    // The count is length / 7, cut to the whole records left in the file. Lookup 7 with length 700
    // asks for 100 records, but (21 - 7) / 7 = 2 remain, starting at tile 11. A length of 7 *
    // 65537 is refused outright instead of being cut to the three records present.
    struct Case {
        const char* what;
        int32_t lookup, length;
        int expected;  // records, or kNull for no array
        int firstTile;
    } cases[] = {
        {"two records", 0, 14, 2, 10},
        {"remainder ignored", 0, 15, 2, 10},
        {"length 0", 0, 0, 0, 0},
        {"no statics", 0, -1, kNull, 0},
        {"lookup -1 with a length", -1, 14, kNull, 0},
        {"negative length", 0, -8, kNull, 0},
        {"negative lookup", -8, 14, kNull, 0},
        {"lookup past the end", 21, 7, kNull, 0},
        {"far past the end", 0x7FFFFFF0, 14, kNull, 0},
        {"length larger than the file", 7, 700, 2, 11},
        {"last record half inside", 14, 14, 1, 12},
        {"more than a block can hold", 0, 7 * 65537, kNull, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapFiles f;
        writer::MapWriter w;
        writer::ByteWriter records;
        for (uint16_t tile = 10; tile < 13; ++tile) {
            // Tile, x, y, height and hue take 2 + 1 + 1 + 1 + 2 = 7 bytes.
            records.u16(tile).u8(1).u8(2).i8(3).u16(4);
        }
        w.AddStaticsBytes(records.bytes);
        // The entry is set by hand, so lookup and length need not agree with the records just
        // added.
        w.SetRawIndexEntry(2, 3, c.lookup, c.length);
        f.Write(w);
        auto loader = f.Open();
        int count = 99;
        // Messages about damaged entries are swallowed; the test judges the returned array and
        // count alone.
        testing::internal::CaptureStderr();
        std::unique_ptr<staticinfo[]> s(loader->LoadStatics(2, 3, count));
        testing::internal::GetCapturedStderr();
        if (c.expected == kNull) {
            EXPECT_EQ(s, nullptr);
            EXPECT_EQ(count, 99);
            continue;
        }
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(count, c.expected);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(+s[i].tileid, c.firstTile + i);
            EXPECT_EQ(+s[i].obj_id, static_cast<uint32_t>(i));
        }
    }
}

TEST(UOMap, TruncatedFilesGiveZerosAndNoStatics) {
    MapFiles f;
    writer::MapWriter w;
    w.FillBlock(0, 0, 7, 1);
    w.FillBlock(0, 2, 9, 1);
    w.AddStatic(0, 8 * 2, 0, 1);
    w.AddStatic(0, 0, 0, 1);
    f.Write(w);
    // The map file ends in the middle of block (0, 2); the index in the middle of its entry.
    std::filesystem::resize_file(f.map, 2 * 196 + 100);
    // Entries are 12 bytes long. The one for block (0, 2) keeps 6 of them and must not be used
    // half read, while the entry of block (0, 0) is intact and still works below.
    std::filesystem::resize_file(f.index, 2 * 12 + 6);
    auto loader = f.Open();
    MulBlock b = Filled(0xAB);
    loader->LoadMapBlock(0, 2, &b);
    EXPECT_EQ(+b.cells[0].tileid, 9);   // bytes inside the file
    EXPECT_EQ(+b.cells[63].tileid, 0);  // bytes past its end
    EXPECT_EQ(+b.cells[63].z, 0);
    int count = 5;
    EXPECT_EQ(loader->LoadStatics(0, 2, count), nullptr);
    EXPECT_EQ(count, 5);
    std::unique_ptr<staticinfo[]> first(loader->LoadStatics(0, 0, count));
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(count, 1);
}

TEST(UOMap, MissingFilesAreReportedAndLeaveAMapOfNoBlocks) {
    struct Case {
        const char* missing;
        const char* error;
    } cases[] = {
        {"map0.mul", "Map load error in UOMapLoader::UOMapLoader(char *, char * , char *, int)"},
        {"statics0.mul",
         "Static load error in UOMapLoader::UOMapLoader(char *, char * , char *, int)"},
        {"staidx0.mul",
         "Static index load error in UOMapLoader::UOMapLoader(char *, char * , char *, int)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        MapFiles f;
        writer::MapWriter w;
        w.FillBlock(0, 0, 3, 3);
        w.AddStatic(0, 0, 0, 1);
        f.Write(w);
        std::filesystem::remove(f.dir / c.missing);
        // Opening has to happen between starting and ending the capture, since the constructor is
        // what prints.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        auto loader = f.Open();
        std::string err = testing::internal::GetCapturedStderr();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "While loading " + (f.dir / c.missing) + ": \n");
        // The text between the comma and the closing bracket is left unchecked, so edits that move
        // code in the loader do not break this test.
        EXPECT_NE(err.find(std::string("Error (src/loaders/UOMap.cpp,")), std::string::npos);
        EXPECT_NE(err.find(std::string("): ") + c.error + "\n"), std::string::npos) << err;
        // One missing file empties the whole map: even with only the statics gone, the terrain
        // written to block (0, 0) reads as zeros.
        EXPECT_EQ(loader->GetWidth(), 0);
        MulBlock b = Filled(0xAB);
        loader->LoadMapBlock(0, 0, &b);
        EXPECT_TRUE(AllZero(b));
        int count = 7;
        EXPECT_EQ(loader->LoadStatics(0, 0, count), nullptr);
        EXPECT_EQ(count, 7);
        EXPECT_EQ(loader->DelObject(0, 0, 0), 0);
    }
}

// A store following the merge rules: additions first, then the file statics not removed.
class FakePatches : public UOMapPatches {
public:
    // The counter belongs to the test and outlives the store; it shows when the loader deletes the
    // store. Null means nobody is counting.
    explicit FakePatches(int* counter = nullptr) : destroyed(counter) {}
    ~FakePatches() override {
        if (destroyed) {
            ++*destroyed;
        }
    }
    void AddPatch(StaticPatch p) override { records.push_back(p); }
    void DelPatch(unsigned int bx, unsigned int by, unsigned int id) override {
        delCalls.push_back({bx, by, id});
    }
    unsigned int GetNewID(int bx, int by) override {
        idBlocks.push_back({bx, by});
        // The block was pushed first, so the first id is 0x10000001, far above the positions that
        // identify file statics.
        return 0x10000001 + static_cast<unsigned int>(idBlocks.size()) - 1;
    }
    // Starts from the file's count and adjusts it by the block's records. One addition and one
    // removal on five statics give 5 again, so `changed` is what tells the caller that a merge is
    // needed.
    int GetNewStaticSize(int count, unsigned int bx, unsigned int by, bool& changed) override {
        changed = false;
        for (const StaticPatch& p : records) {
            if (p.blockx == bx && p.blocky == by) {
                changed = true;
                count += p.kind == PATCH_KIND_ADD ? 1 : -1;
            }
        }
        return count;
    }
    void ApplyPatch(unsigned int bx, unsigned int by, unsigned int fileCount, unsigned int newCount,
                    staticinfo* in, staticinfo* out) override {
        // Checks the caller's side of the contract: the output array arrives cleared and has room
        // for newCount records.
        for (unsigned int i = 0; i < newCount; ++i) {
            EXPECT_EQ(+out[i].tileid, 0) << "out is zero-filled";
        }
        unsigned int n = 0;
        std::vector<bool> removed(fileCount);
        for (const StaticPatch& p : records) {
            if (p.blockx != bx || p.blocky != by) {
                continue;
            }
            if (p.kind == PATCH_KIND_REMOVE) {
                // A removal's object id is used as an index into the file's statics, so it must be
                // below fileCount. DelObject sees to that by recording removals just for such ids.
                removed[p.objectid] = true;
            } else {
                // Additions carry no hue, so the field is set to 0.
                out[n++] = staticinfo{p.tileid, p.x, p.y, static_cast<int8_t>(p.z), 0, p.objectid};
            }
        }
        for (unsigned int i = 0; i < fileCount; ++i) {
            if (!removed[i]) {
                out[n++] = in[i];
            }
        }
    }
    int Save(const char* path) override {
        saved = path;
        return 1;
    }
    int Load(const char* path) override {
        loaded = path;
        return 1;
    }

    std::vector<StaticPatch> records;
    std::vector<std::array<unsigned int, 3>> delCalls;
    std::vector<std::array<int, 2>> idBlocks;
    std::string saved, loaded;
    int* destroyed;
};

// A map whose block (4, 6) holds five file statics, tiles 100 to 104 with hue 1, and a loader with
// a fake store attached. The loader owns the store; `store` is a borrowed pointer for looking
// inside, valid until the loader is destroyed or given another store.
struct PatchedMap : MapFiles {
    PatchedMap() {
        writer::MapWriter w;
        for (uint16_t i = 0; i < 5; ++i) {
            w.AddStatic(8 * 4 + i, 8 * 6, 0, static_cast<uint16_t>(100 + i), 1);
        }
        Write(w);
        loader = Open();
        store = new FakePatches();
        loader->SetPatches(store);
    }
    std::unique_ptr<UOMapLoader> loader;
    FakePatches* store;
};

TEST(UOMapPatching, AdditionsComeFirstThenSurvivingFileStatics) {
    PatchedMap m;
    // x = 34 and y = 51 are cell (2, 3) of block (4, 6). With the removal below the count is 5 + 1
    // - 1 = 5, so the contents have to be checked, not just the number.
    unsigned int id = m.loader->AddObject(8 * 4 + 2, 8 * 6 + 3, 5, 777);
    m.loader->DelObject(4, 6, 1);
    int count = 0;
    std::unique_ptr<staticinfo[]> s(m.loader->LoadStatics(4, 6, count));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(count, 5);
    EXPECT_EQ(+s[0].tileid, 777);
    EXPECT_EQ(+s[0].obj_id, id);
    EXPECT_EQ(+s[0].hue, 0);
    const uint32_t survivors[] = {0, 2, 3, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(+s[i + 1].obj_id, survivors[i]);
        EXPECT_EQ(+s[i + 1].tileid, 100 + survivors[i]);
    }
}

TEST(UOMapPatching, AddObjectBuildsAnAdditionInTheCellsBlock) {
    PatchedMap m;
    // x = 5605 gives block 700 and cell 5, y = 30 gives block 3 and cell 6. The tile is cut to 16
    // bits: 0x12345 becomes 0x2345.
    unsigned int id = m.loader->AddObject(8 * 700 + 5, 8 * 3 + 6, -3, 0x12345);
    EXPECT_EQ(id, 0x10000001u);
    ASSERT_EQ(m.store->idBlocks.size(), 1u);
    EXPECT_EQ(m.store->idBlocks[0], (std::array<int, 2>{700, 3}));
    ASSERT_EQ(m.store->records.size(), 1u);
    const StaticPatch& p = m.store->records[0];
    EXPECT_EQ(+p.kind, PATCH_KIND_ADD);
    EXPECT_EQ(+p.objectid, id);
    EXPECT_EQ(+p.tileid, 0x2345);
    EXPECT_EQ(+p.x, 5);
    EXPECT_EQ(+p.y, 6);
    EXPECT_EQ(+p.blockx, 700);
    EXPECT_EQ(+p.blocky, 3);
    EXPECT_EQ(+p.z, -3);
}

TEST(UOMapPatching, DelObjectRemovesFileStaticsOrWithdrawsAdditions) {
    PatchedMap m;
    // The id decides the path. Below the file's count of 5 it becomes a removal record through
    // AddPatch; from 5 upwards it goes to DelPatch. The two calls after that name blocks outside
    // the map and must reach neither, as the sizes checked below confirm.
    EXPECT_EQ(m.loader->DelObject(4, 6, 4), 0);  // last file static
    EXPECT_EQ(m.loader->DelObject(4, 6, 5), 0);  // beyond the file: an addition's id
    EXPECT_EQ(m.loader->DelObject(768, 0, 0), 0);
    EXPECT_EQ(m.loader->DelObject(0, static_cast<unsigned int>(-1), 0), 0);
    ASSERT_EQ(m.store->records.size(), 1u);
    const StaticPatch& p = m.store->records[0];
    EXPECT_EQ(+p.kind, PATCH_KIND_REMOVE);
    EXPECT_EQ(+p.objectid, 4u);
    EXPECT_EQ(+p.blockx, 4);
    EXPECT_EQ(+p.blocky, 6);
    EXPECT_EQ(+p.tileid, 0);
    ASSERT_EQ(m.store->delCalls.size(), 1u);
    EXPECT_EQ(m.store->delCalls[0], (std::array<unsigned int, 3>{4, 6, 5}));
}

TEST(UOMapPatching, AdditionsInBlocksWithoutFileStaticsAreMerged) {
    PatchedMap m;
    m.loader->AddObject(8 * 10, 8 * 10, 0, 55);
    int count = 0;
    // With no file statics there is no file array to start from, so the loader has to build one
    // from the addition alone.
    std::unique_ptr<staticinfo[]> s(m.loader->LoadStatics(10, 10, count));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(+s[0].tileid, 55);
    // Untouched blocks without statics still give none.
    count = 3;
    EXPECT_EQ(m.loader->LoadStatics(10, 11, count), nullptr);
    EXPECT_EQ(count, 3);
}

TEST(UOMapPatching, StoreIsOwnedAndFileOperationsForwardToIt) {
    MapFiles f;
    f.Write(writer::MapWriter());
    auto loader = f.Open();
    // Without a store edits are refused: the id is 0, and Save and Load report 0.
    EXPECT_EQ(loader->AddObject(1, 1, 0, 1), 0u);
    EXPECT_EQ(loader->Save("p"), 0);
    EXPECT_EQ(loader->Load("p"), 0);
    int destroyed = 0;
    auto* store = new FakePatches(&destroyed);
    loader->SetPatches(store);
    EXPECT_EQ(loader->Save("out.bin"), 1);
    EXPECT_EQ(loader->Load("in.bin"), 1);
    EXPECT_EQ(store->saved, "out.bin");
    EXPECT_EQ(store->loaded, "in.bin");
    // Replacing the store deletes the previous one, and destroying the loader deletes the current
    // one, so a store must not be freed by the code that attached it.
    loader->SetPatches(new FakePatches(&destroyed));
    EXPECT_EQ(destroyed, 1);
    loader.reset();
    EXPECT_EQ(destroyed, 2);
}

TEST(MapWriter, FullSizeMapIsSparse) {
    MapFiles f;
    writer::MapWriter w;
    for (int i = 0; i < 4; ++i) {
        w.FillBlock(i * 100, i * 100, 3, 0);
    }
    w.SetMarkEmptyBlocks(false);
    f.Write(w);
    EXPECT_EQ(std::filesystem::file_size(f.map), 768ull * 512 * 196);
    struct stat st;
    ASSERT_EQ(stat(f.map.c_str(), &st), 0);
    // The file measures about 77 MB, yet four blocks of 196 bytes were filled. Allocated space,
    // counted in units of 512 bytes, stays small when the rest is holes, which needs a file system
    // with sparse file support.
    EXPECT_LT(st.st_blocks * 512, 4 * 1024 * 1024);
}

TEST(FacetGeometry, SizeFollowsTheFacetAndTheBlocksHeld) {
    // The block count at which facets 0 and 1 switch from 768 to 896 blocks wide. One block fewer
    // keeps the narrow size; facets 2 to 5 ignore the count, and unknown facets get 0 x 0.
    const uint64_t wide = 896 * 512;
    struct Case {
        int facet;
        uint64_t blocks;
        int width, height;
    } const cases[] = {
        {0, 0, 768, 512},    {0, 768 * 512, 768, 512}, {0, wide - 1, 768, 512},
        {0, wide, 896, 512}, {1, wide + 1, 896, 512},  {1, 768 * 512, 768, 512},
        {2, wide, 288, 200}, {3, 0, 320, 256},         {4, 181 * 181, 181, 181},
        {5, wide, 160, 512}, {6, wide, 0, 0},          {-1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.facet) + " holding " + std::to_string(c.blocks));
        FacetGeometry g = FacetGeometryFor(c.facet, c.blocks);
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, c.height);
    }
}

// Each facet's map written at its size: blocks at its far edges are found by the block
// number bx * height + by, blocks past its edges read as zeros.
TEST(UOMap, FacetsReadTheirOwnGeometry) {
    struct Case {
        int facet;
        bool wideFile;
        int width, height;
    } const cases[] = {{0, false, 768, 512}, {0, true, 896, 512},  {1, true, 896, 512},
                       {2, false, 288, 200}, {3, false, 320, 256}, {4, false, 181, 181},
                       {5, false, 160, 512}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.facet) + (c.wideFile ? " wide" : ""));
        MapFiles f;
        writer::MapWriter w(c.width, c.height);
        // Different tiles and heights in the three corners reveal a mixed-up block number. For 181
        // x 181 the far corner is 180 * 181 + 180 = 32760, the last block of the file.
        w.FillBlock(c.width - 1, c.height - 1, 7, 1);
        w.FillBlock(c.width - 1, 0, 8, 2);
        w.FillBlock(0, c.height - 1, 9, 3);
        w.AddStatic(8 * c.width - 1, 8 * c.height - 1, 4, 0x99);
        f.Write(w);
        auto loader = f.Open(Facet{c.facet});
        EXPECT_EQ(loader->GetWidth(), c.width);
        EXPECT_EQ(loader->GetHeight(), c.height);
        // Besides the filled corners, this probes one block past each far edge and an unfilled
        // block inside the map. Block (0, height) would share its number with (1, 0) if the edge
        // were not checked.
        struct Probe {
            int bx, by, tile, z;
        } const probes[] = {{c.width - 1, c.height - 1, 7, 1},
                            {c.width - 1, 0, 8, 2},
                            {0, c.height - 1, 9, 3},
                            {c.width, 0, 0, 0},
                            {0, c.height, 0, 0},
                            {c.width - 2, 0, 0, 0}};
        for (const Probe& p : probes) {
            MulBlock b = Filled(0xAB);
            loader->LoadMapBlock(p.bx, p.by, &b);
            // Checking the last cell's tile and the first cell's height covers both ends of the
            // block.
            EXPECT_EQ(+b.cells[63].tileid, p.tile) << p.bx << "/" << p.by;
            EXPECT_EQ(+b.cells[0].z, p.z) << p.bx << "/" << p.by;
        }
        int count = 0;
        std::unique_ptr<staticinfo[]> statics(
            loader->LoadStatics(c.width - 1, c.height - 1, count));
        ASSERT_NE(statics, nullptr);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(+statics[0].tileid, 0x99);
        EXPECT_EQ(loader->LoadStatics(c.width, 0, count), nullptr);
    }
}

// Map number 1 stays 768 x 512 blocks whatever the file holds; facet 0 grows with it.
TEST(UOMap, WideFileWidensOnlyTheFacetReader) {
    MapFiles f;
    writer::MapWriter w(896, 512);
    w.FillBlock(800, 5, 7, 1);
    f.Write(w);
    // 896 * 512 blocks of 196 bytes.
    EXPECT_EQ(std::filesystem::file_size(f.map), 89915392u);
    EXPECT_EQ(f.Open(1)->GetWidth(), 768);
    auto facet = f.Open(Facet{0});
    EXPECT_EQ(facet->GetWidth(), 896);
    MulBlock b = Filled(0);
    // Column 800 exists only in the wide geometry; its block number is 800 * 512 + 5 = 409605.
    facet->LoadMapBlock(800, 5, &b);
    EXPECT_EQ(+b.cells[0].tileid, 7);
}

}  // namespace
