// The diff files of older clients laid over a facet's map and statics by the map source:
// which entry wins, empty statics entries, damaged entries, local patches over the result.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "CapturedLog.h"
#include "TestUtil.h"
#include "loaders/LocalMapPatches.h"
#include "loaders/MapDiffs.h"
#include "loaders/UOMap.h"
#include "writer/MapDiffWriter.h"
#include "writer/MapWriter.h"

namespace {

using writer::MapDiffWriter;
using writer::MapWriter;
using writer::StaticRecord;

const uint32_t kHeight = 512;  // facet 0: 768 x 512 blocks
const uint32_t kNone = 0xFFFFFFFF;

uint32_t Number(int bx, int by) {
    return static_cast<uint32_t>(bx) * kHeight + static_cast<uint32_t>(by);
}

// A facet-0 folder: the base map of `base` with the diff files of `diffs`.
struct Folder {
    TempDir dir;

    std::unique_ptr<UOMapLoader> Open(const MapWriter& base, const writer::MapDiffFiles& diffs,
                                      bool withDiffs = true) {
        base.Write(dir / "map0.mul", dir / "statics0.mul", dir / "staidx0.mul");
        diffs.Write(dir.path, 0);
        auto loader = std::make_unique<UOMapLoader>((dir / "map0.mul").c_str(),
                                                    (dir / "statics0.mul").c_str(),
                                                    (dir / "staidx0.mul").c_str(), Facet{0});
        if (withDiffs) {
            loader->OpenDiffs(MapDiffPathsFor(dir.path + "/", 0));
        }
        return loader;
    }
};

// The base of most tests: blocks 1/1 and 2/2 with land and two statics each.
MapWriter Base() {
    MapWriter base(0);
    for (int b = 1; b <= 2; ++b) {
        base.FillBlock(b, b, static_cast<uint16_t>(b), static_cast<int8_t>(b));
        base.AddStatic(b * 8, b * 8, 0, static_cast<uint16_t>(100 + b));
        base.AddStatic(b * 8 + 1, b * 8, 0, static_cast<uint16_t>(200 + b));
    }
    return base;
}

std::vector<uint8_t> Cells(uint16_t tile, int8_t z) {
    MapWriter block(0);
    block.FillBlock(0, 0, tile, z);
    return block.BlockCells(0, 0);
}

uint16_t LandTile(UOMapLoader& loader, int bx, int by) {
    MulBlock b;
    loader.LoadMapBlock(bx, by, &b);
    return b.cells[9].tileid;
}

// The tiles of a block's statics in order; {} for none.
std::vector<uint16_t> StaticTiles(UOMapLoader& loader, int bx, int by) {
    int count = 0;
    std::unique_ptr<staticinfo[]> s(loader.LoadStatics(bx, by, count));
    std::vector<uint16_t> tiles;
    for (int i = 0; s && i < count; ++i) {
        const uint16_t tile = s[i].tileid;  // the record is packed: copy before binding
        tiles.push_back(tile);
    }
    return tiles;
}

StaticRecord Static(uint16_t tile, uint8_t x = 0, uint8_t y = 0) {
    return StaticRecord{tile, x, y, 5, 0};
}

// Land and statics are patched separately; of two entries for a block the later wins;
// blocks the diff files do not name keep the map's.
TEST(MapDiffs, LaterEntriesWinAndLandAndStaticsAreSeparate) {
    MapDiffWriter diffs;
    diffs.AddLand(Number(1, 1), Cells(7, 0));
    diffs.AddLand(Number(1, 1), Cells(8, 0));
    diffs.AddStatics(Number(2, 2), {Static(300)});
    diffs.AddStatics(Number(2, 2), {Static(301), Static(302, 3, 4)});
    diffs.AddLand(Number(3, 3), Cells(9, 0));
    Folder f;
    auto loader = f.Open(Base(), diffs.Files());
    EXPECT_EQ(LandTile(*loader, 1, 1), 8);
    EXPECT_EQ(StaticTiles(*loader, 1, 1), (std::vector<uint16_t>{101, 201}));
    EXPECT_EQ(LandTile(*loader, 2, 2), 2);
    EXPECT_EQ(StaticTiles(*loader, 2, 2), (std::vector<uint16_t>{301, 302}));
    EXPECT_EQ(LandTile(*loader, 3, 3), 9);
    EXPECT_EQ(StaticTiles(*loader, 3, 3), std::vector<uint16_t>{});
    EXPECT_EQ(loader->Diffs()->LandBlocks(), 2u);
    EXPECT_EQ(loader->Diffs()->StaticsBlocks(), 1u);

    // The records keep their fields and their order gives the object ids.
    int count = 0;
    std::unique_ptr<staticinfo[]> s(loader->LoadStatics(2, 2, count));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(+s[1].x, 3);
    EXPECT_EQ(+s[1].y, 4);
    EXPECT_EQ(+s[1].z, 5);
    EXPECT_EQ(+s[1].obj_id, 1u);

    // Without the diff files the map's blocks come back.
    Folder plain;
    auto ignored = plain.Open(Base(), diffs.Files(), false);
    EXPECT_EQ(LandTile(*ignored, 1, 1), 1);
    EXPECT_EQ(StaticTiles(*ignored, 2, 2), (std::vector<uint16_t>{102, 202}));
}

// Offset 0xFFFFFFFF, or a length of 0 or 0xFFFFFFFF: the block has no statics, whatever
// the map's statics hold.
TEST(MapDiffs, EmptyStaticsEntriesRemoveTheBlocksStatics) {
    struct Case {
        uint32_t offset, length;
    } cases[] = {{kNone, 7}, {kNone, 0}, {0, 0}, {0, kNone}, {kNone, kNone}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << ", " << c.length);
        MapDiffWriter diffs;
        diffs.AddStatics(Number(2, 2), {Static(300)});  // stadif0.mul holds a record
        diffs.AddRawStatics(Number(1, 1), c.offset, c.length);
        CapturedLog log;
        Folder f;
        auto loader = f.Open(Base(), diffs.Files());
        int count = 42;
        EXPECT_EQ(loader->LoadStatics(1, 1, count), nullptr);
        EXPECT_EQ(count, 42);
        EXPECT_EQ(StaticTiles(*loader, 2, 2), std::vector<uint16_t>{300});
        EXPECT_EQ(loader->Diffs()->StaticsBlocks(), 2u);
        EXPECT_EQ(log.Text(), "");
    }
}

// Local patches merge over the patched statics: additions first, then the diff's statics
// less those removed by index.
TEST(MapDiffs, LocalPatchesMergeOverThePatchedStatics) {
    MapDiffWriter diffs;
    diffs.AddStatics(Number(1, 1), {Static(301), Static(302), Static(303)});
    diffs.AddRawStatics(Number(2, 2), kNone, 0);
    Folder f;
    auto loader = f.Open(Base(), diffs.Files());
    loader->SetPatches(new LocalMapPatches());
    loader->AddObject(8 + 2, 8 + 3, 0, 400);
    loader->DelObject(1, 1, 1);
    loader->AddObject(16 + 1, 16 + 1, 0, 401);
    EXPECT_EQ(StaticTiles(*loader, 1, 1), (std::vector<uint16_t>{400, 301, 303}));
    EXPECT_EQ(StaticTiles(*loader, 2, 2), std::vector<uint16_t>{401});
}

// Each kind of damage skips its entry (the block keeps what it had) with one warning for
// the file at fault, however many entries it spoils; good entries still count.
TEST(MapDiffs, DamagedEntriesAreSkippedWithOneWarningPerFile) {
    struct Case {
        const char* name;
        void (*damage)(MapDiffWriter& d, writer::MapDiffFiles& files);
        const char* file;    // the file the warning names
        const char* reason;  // part of the warning
    };
    const Case cases[] = {
        {"land block outside the facet",
         [](MapDiffWriter& d, writer::MapDiffFiles&) {
             d.AddLand(768 * 512, Cells(7, 0));
             d.AddLand(kNone, Cells(7, 0));
         },
         "mapdifl0.mul", "entry 1: block number 393216 outside the facet's 393216 blocks"},
        {"land list longer than its blocks",
         [](MapDiffWriter& d, writer::MapDiffFiles& files) {
             d.AddLand(Number(2, 2), Cells(7, 0));
             d.AddLand(Number(1, 1), Cells(7, 0));
             files = d.Files();
             files.land.resize(files.land.size() - 196 - 1);
         },
         "mapdifl0.mul", ": 2 (the first, entry 1: no block for it in mapdif0.mul)"},
        {"statics block outside the facet",
         [](MapDiffWriter& d, writer::MapDiffFiles&) { d.AddStatics(768 * 512 + 5, {}); },
         "stadifl0.mul", "block number 393221 outside"},
        {"statics list longer than its index",
         [](MapDiffWriter& d, writer::MapDiffFiles& files) {
             d.AddStatics(Number(1, 1), {Static(300)});
             files = d.Files();
             files.staticsIndex.resize(files.staticsIndex.size() - 1);
         },
         "stadifl0.mul", "entry 1: no index entry for it in stadifi0.mul"},
        {"index entry outside the statics file",
         [](MapDiffWriter& d, writer::MapDiffFiles&) {
             d.AddRawStatics(Number(1, 1), 7, 7);  // the file holds one record
             d.AddRawStatics(Number(2, 2), 0x7FFFFFF0, 700);
         },
         "stadifi0.mul", ": 2 (the first, entry 1: statics outside stadif0.mul)"},
        {"length not a multiple of 7",
         [](MapDiffWriter& d, writer::MapDiffFiles&) { d.AddRawStatics(Number(1, 1), 0, 6); },
         "stadifi0.mul", "entry 1: length 6 not a multiple of 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapDiffWriter diffs;
        diffs.AddLand(Number(3, 3), Cells(9, 0));
        diffs.AddStatics(Number(3, 3), {Static(300)});
        writer::MapDiffFiles files;
        c.damage(diffs, files);
        if (files.landList.empty()) {
            files = diffs.Files();
        }
        CapturedLog log;
        Folder f;
        auto loader = f.Open(Base(), files);
        EXPECT_EQ(LandTile(*loader, 1, 1), 1);
        EXPECT_EQ(StaticTiles(*loader, 1, 1), (std::vector<uint16_t>{101, 201}));
        EXPECT_EQ(LandTile(*loader, 2, 2), 2);
        EXPECT_EQ(StaticTiles(*loader, 2, 2), (std::vector<uint16_t>{102, 202}));
        EXPECT_EQ(LandTile(*loader, 3, 3), 9);
        EXPECT_EQ(StaticTiles(*loader, 3, 3), std::vector<uint16_t>{300});
        EXPECT_EQ(log.Lines(), 1) << log.Text();
        EXPECT_NE(log.Text().find("Damaged diff entries skipped in " + (f.dir / c.file)),
                  std::string::npos)
            << log.Text();
        EXPECT_NE(log.Text().find(c.reason), std::string::npos) << log.Text();
    }
}

// A list whose data file is missing patches nothing; a data file without its list is
// not read.
TEST(MapDiffs, MissingFilesPatchNothing) {
    MapDiffWriter diffs;
    diffs.AddLand(Number(1, 1), Cells(7, 0));
    diffs.AddStatics(Number(1, 1), {Static(300)});
    for (const char* gone :
         {"mapdif0.mul", "stadifi0.mul", "stadif0.mul", "mapdifl0.mul", "stadifl0.mul"}) {
        SCOPED_TRACE(gone);
        CapturedLog log;
        Folder f;
        Base().Write(f.dir / "map0.mul", f.dir / "statics0.mul", f.dir / "staidx0.mul");
        diffs.Files().Write(f.dir.path, 0);
        std::filesystem::remove(f.dir / gone);
        UOMapLoader loader((f.dir / "map0.mul").c_str(), (f.dir / "statics0.mul").c_str(),
                           (f.dir / "staidx0.mul").c_str(), Facet{0});
        loader.OpenDiffs(MapDiffPathsFor(f.dir.path + "/", 0));
        bool land = std::string(gone).find("map") == 0;
        EXPECT_EQ(LandTile(loader, 1, 1), land ? 1 : 7);
        const std::vector<uint16_t> patched = {300}, kept = {101, 201};
        EXPECT_EQ(StaticTiles(loader, 1, 1), land ? patched : kept);
        bool list = std::string(gone).find("difl") != std::string::npos;
        EXPECT_EQ(log.Lines(), list ? 0 : 1) << log.Text();
    }
}

}  // namespace
