// --update of a web map: the manifest read without trust, the tiles that changed blocks
// reach, and updated folders equal to fresh renders of the edited files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "TestUtil.h"
#include "WorldTestUtil.h"
#include "base/Checksum.h"
#include "batch/RunUpdate.h"
#include "loaders/BlockChecksum.h"
#include "loaders/UOMap.h"
#include "output/BitmapOutput.h"
#include "output/MapManifest.h"
#include "writer/MapDiffWriter.h"
#include "writer/WorldGen.h"

namespace {

namespace fs = std::filesystem;

// A manifest of blocks 0..2 x 0..2, each drawing a 10 x 10 box at its origin; block
// (minBlockX, maxBlockY) sits at (0, 352), so that every block lies in the picture.
MapManifest SmallManifest() {
    MapManifest m;
    m.settings = "DETAIL 0\nHUES 0\n";
    m.files = {{"art.mul", 100, 5}, {"tiledata.mul", 200, 6}};
    m.picture = {800, 800, 0, 352};
    m.minBlockX = m.minBlockY = 0;
    m.maxBlockX = m.maxBlockY = 2;
    m.blocks.resize(9);
    for (size_t k = 0; k < m.blocks.size(); ++k) {
        m.blocks[k] = {k, 0, 0, 10, 10, 0, 0, 10, 10};
    }
    return m;
}

std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// The bytes with their last eight made the checksum of the rest again.
std::vector<uint8_t> Resealed(std::vector<uint8_t> bytes) {
    uint64_t sum = Checksum64(bytes.data(), bytes.size() - 8);
    for (int i = 0; i < 8; ++i) {
        bytes[bytes.size() - 8 + static_cast<size_t>(i)] = static_cast<uint8_t>(sum >> (8 * i));
    }
    return bytes;
}

TEST(Manifest, ComesBackAsWrittenAndRefusesDamage) {
    const std::string good = EncodeManifest(SmallManifest());
    MapManifest back;
    std::string why;
    ASSERT_TRUE(DecodeManifest(Bytes(good).data(), good.size(), back, why)) << why;
    EXPECT_EQ(EncodeManifest(back), good);
    EXPECT_EQ(back.At(1, 2).checksum, 5u);

    // Offsets into the encoding: 16 mark, 4 version, 4 + 16 settings, then the files.
    const size_t version = 16, settings = 20, files = 40;
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> bytes;
        const char* why;
    };
    auto changed = [&good](size_t at, uint8_t value, bool reseal) {
        std::vector<uint8_t> b = Bytes(good);
        b[at] = value;
        return reseal ? Resealed(b) : b;
    };
    const Case cases[] = {
        {"empty", [] { return std::vector<uint8_t>(); }, "not a manifest"},
        {"another file", [] { return Bytes("{\"generator\": \"varnel\"}\n"); }, "not a manifest"},
        {"later version", [&] { return changed(version, 2, true); }, "format version 2"},
        {"a byte changed", [&] { return changed(settings + 6, 'X', false); }, "checksum"},
        {"cut short", [&] { return Bytes(good.substr(0, good.size() - 9)); }, "checksum"},
        {"cut and resealed", [&] { return Resealed(Bytes(good.substr(0, good.size() - 32))); },
         "size does not match"},
        {"settings too long", [&] { return changed(settings + 2, 1, true); }, "settings"},
        {"settings past the end", [&] { return changed(settings + 1, 0xFF, true); }, "ends early"},
        {"too many files", [&] { return changed(files + 1, 1, true); }, "files"},
        {"name too long", [&] { return changed(files + 5, 0x40, true); }, "name"},
        {"range upside down", [&] { return changed(good.size() - 9 * 32 - 8 - 1, 0xFF, true); },
         "block range"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.bytes();
        MapManifest out = SmallManifest();
        out.settings = "kept";
        why.clear();
        EXPECT_FALSE(DecodeManifest(bytes.data(), bytes.size(), out, why)) << c.name;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
        EXPECT_EQ(out.settings, "kept") << c.name;
    }
}

TEST(Manifest, MissingAndDamagedFilesInAFolder) {
    TempDir dir;
    MapManifest m;
    std::string why;
    EXPECT_EQ(ReadManifest(dir.path, m, why), ManifestState::Missing);
    ASSERT_TRUE(WriteManifest(dir.path, SmallManifest()));
    EXPECT_EQ(ReadManifest(dir.path, m, why), ManifestState::Read) << why;
    EXPECT_EQ(EncodeManifest(m), EncodeManifest(SmallManifest()));
    std::ofstream(dir / kManifestName, std::ios::app) << "x";
    EXPECT_EQ(ReadManifest(dir.path, m, why), ManifestState::Damaged);
    fs::remove(dir / kManifestName);
    fs::create_directory(dir / kManifestName);
    EXPECT_EQ(ReadManifest(dir.path, m, why), ManifestState::Damaged);
}

TEST(Manifest, WholePictureChangesAreNamed) {
    struct Case {
        const char* name;
        std::function<void(MapManifest&)> edit;
        const char* said;
    };
    const Case cases[] = {
        {"blocks only", [](MapManifest& m) { m.blocks[4].checksum = 99; }, ""},
        {"a setting", [](MapManifest& m) { m.settings = "DETAIL 0\nHUES 1\n"; },
         "the setting HUES changed"},
        {"a setting gone", [](MapManifest& m) { m.settings = "DETAIL 0\n"; },
         "the setting HUES changed"},
        {"a file", [](MapManifest& m) { m.files[1].checksum = 7; },
         "the file tiledata.mul changed"},
        {"a file more",
         [](MapManifest& m) {
             m.files.push_back({"hues.mul", 1, 1});
         },
         "the file hues.mul was not read for the map before"},
        {"a file less", [](MapManifest& m) { m.files.pop_back(); },
         "the file tiledata.mul is no longer read"},
        {"the picture", [](MapManifest& m) { m.picture.offsetY = 353; },
         "the picture's size or placement changed"},
    };
    for (const Case& c : cases) {
        MapManifest now = SmallManifest();
        c.edit(now);
        EXPECT_EQ(WholePictureChange(SmallManifest(), now), c.said) << c.name;
    }
}

TEST(Manifest, ChangedBlocksMarkTheTilesTheirDrawingReaches) {
    // Block origins: (0, 2) at (0, 352); (1, 1) at (352, 352); (0, 1) at (176, 176);
    // (1, 0) at (528, 176); (0, 0) at (352, 0); (2, 2) at (352, 704); (1, 2) at (176, 528);
    // (2, 1) at (528, 528).
    using Tiles = std::vector<TileIndex>;
    struct Case {
        const char* name;
        std::function<void(MapManifest&)> edit;
        int detail;
        Tiles tiles;
    };
    const Case cases[] = {
        {"nothing", [](MapManifest&) {}, 0, {}},
        // (1, 1) and the blocks west, north and north-west of it, which read its cells.
        {"one block",
         [](MapManifest& m) { m.At(1, 1).checksum = 99; },
         0,
         {{0, 0}, {1, 0}, {2, 0}, {1, 1}}},
        {"a corner block", [](MapManifest& m) { m.At(0, 0).checksum = 99; }, 0, {{1, 0}}},
        // Its overhang reaches 300 pixels up, across the edge between tile rows 0 and 1.
        {"a tall overhang",
         [](MapManifest& m) {
             m.At(2, 2).checksum = 99;
             m.At(2, 2).y = -300;
             m.At(2, 2).h = 310;
         },
         0,
         {{1, 1}, {0, 2}, {1, 2}, {2, 2}}},
        {"only the extent",
         [](MapManifest& m) { m.At(0, 2).w = 300; },
         0,
         {{0, 0}, {0, 1}, {1, 1}}},
        {"past the edges",
         [](MapManifest& m) {
             m.At(0, 2).checksum = 99;
             m.At(0, 2).x = -5000;
             m.At(0, 2).w = 90000;
         },
         0,
         {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {"one block at DETAIL 2", [](MapManifest& m) { m.At(1, 1).checksum = 99; }, 2, {{0, 0}}},
    };
    for (const Case& c : cases) {
        MapManifest now = SmallManifest();
        c.edit(now);
        EXPECT_EQ(ChangedTiles(SmallManifest(), now, c.detail, 4, 4), c.tiles) << c.name;
    }
}

TEST(Manifest, BlockChecksumsFollowTheLandAndStatics) {
    FakeMapLoader map;
    for (int b = 0; b < 4; ++b) {
        map.FillBlock(b, 0, 3, 0);
        map.AddStatic(b * 8 + 2, 3, 0, 100);
    }
    map.SetCell(2 * 8 + 5, 5, 3, 1);      // block 2: an altitude
    map.AddStatic(3 * 8 + 2, 3, 0, 100);  // block 3: a static more
    EXPECT_EQ(BlockChecksum(map, 0, 0), BlockChecksum(map, 1, 0));
    for (int b = 2; b < 4; ++b) {
        EXPECT_NE(BlockChecksum(map, 0, 0), BlockChecksum(map, b, 0)) << b;
    }
    EXPECT_NE(BlockChecksum(map, 0, 0), BlockChecksum(map, 5, 0));  // empty
}

}  // namespace

namespace {

// Every file under a folder (relative path: bytes).
std::map<std::string, std::vector<uint8_t>> Files(const std::string& folder) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).string()] = ReadAll(entry.path().string());
        }
    }
    return files;
}

// The names of the files in which two folders differ, or that only one holds.
std::set<std::string> Differences(const std::string& a, const std::string& b) {
    std::map<std::string, std::vector<uint8_t>> left = Files(a), right = Files(b);
    std::set<std::string> names;
    for (const auto& f : left) {
        auto other = right.find(f.first);
        if (other == right.end() || other->second != f.second) {
            names.insert(f.first);
        }
    }
    for (const auto& f : right) {
        if (!left.count(f.first)) {
            names.insert(f.first);
        }
    }
    return names;
}

const int kMapHeight = 512;  // blocks of facet 0 north to south

// A sample world of 8 x 7 blocks, its area 6 x 5 blocks, edited through diff files laid
// over it and rendered with --update by the program in a folder of its own.
class Update : public testing::Test {
protected:
    static void SetUpTestSuite() {
        world = new TempDir();
        WriteSmallSampleWorld(world->path);
    }
    static void TearDownTestSuite() {
        delete world;
        world = nullptr;
    }
    void TearDown() override {
        for (const char* name :
             {"mapdifl0.mul", "mapdif0.mul", "stadifl0.mul", "stadifi0.mul", "stadif0.mul"}) {
            fs::remove(*world / name);
        }
    }

    // Renders `output` with --update; `prefix` goes before the command (limits).
    int Render(const std::string& output, std::string* out = nullptr,
               const std::string& prefix = "") {
        std::ofstream(dir / "config.xml")
            << "<CONFIG><UO><MINX>2400</MINX><MINY>960</MINY><MAXX>2447</MAXX><MAXY>999</MAXY>"
            << "<MULPATH>" << world->path << "</MULPATH><OUTPUT>" << output << "</OUTPUT>"
            << "<DETAIL>0</DETAIL>" << keys << "</UO></CONFIG>";
        std::string printed;
        int status = RunIn(dir.path, prefix + VARNEL_EXE + " --update 2>err.txt", &printed);
        if (out) {
            *out = printed;
        }
        return status;
    }
    std::string Log() const { return ReadText(dir / "err.txt"); }

    // Land and statics of block (bx, by) of the world as its files hold them.
    struct BlockData {
        std::vector<uint8_t> cells;
        std::vector<writer::StaticRecord> statics;
    };
    static BlockData Original(int bx, int by) {
        UOMapLoader map((*world / "map0.mul").c_str(), (*world / "statics0.mul").c_str(),
                        (*world / "staidx0.mul").c_str(), 0);
        BlockData data;
        MulBlock block;
        map.LoadMapBlock(bx, by, &block);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&block);
        data.cells.assign(bytes, bytes + sizeof block);
        int count = 0;
        std::unique_ptr<staticinfo[]> statics(map.LoadStatics(bx, by, count));
        for (int i = 0; statics && i < count; ++i) {
            const staticinfo s = statics[i];
            data.statics.push_back({s.tileid, s.x, s.y, s.z, s.hue});
        }
        return data;
    }
    static uint32_t Number(int bx, int by) { return static_cast<uint32_t>(bx * kMapHeight + by); }
    // Land of blocks (first..last, 122) raised in places, written as the world's diff files.
    static void RaiseBlocks(int first, int last);

    static TempDir* world;
    TempDir dir;
    std::string keys;
};

TempDir* Update::world = nullptr;

// Edits of the world, written as its diff files.
void RaiseLand(writer::MapDiffWriter& diffs, int bx, int by, const std::vector<uint8_t>& cells) {
    std::vector<uint8_t> raised = cells;
    for (int cell : {18, 19, 26, 27, 45}) {
        raised[static_cast<size_t>(cell) * 3 + 2] += 12;  // the altitude byte
    }
    diffs.AddLand(static_cast<uint32_t>(bx * kMapHeight + by), raised);
}

void Update::RaiseBlocks(int first, int last) {
    writer::MapDiffWriter diffs;
    for (int bx = first; bx <= last; ++bx) {
        RaiseLand(diffs, bx, 122, Original(bx, 122).cells);
    }
    diffs.Files().Write(world->path, 0);
}

TEST_F(Update, AnUpdatedMapIsTheFreshRenderOfTheEditedFiles) {
    const int bx = 302, by = 122;
    const std::vector<writer::StaticRecord> statics = Original(bx, by).statics;
    const uint16_t tile = statics.empty() ? 0x0C9E : statics.front().tile;
    struct Case {
        const char* name;
        std::function<void(writer::MapDiffWriter&)> edit;
        bool back;  // the edit is undone before the second update
    };
    const Case cases[] = {
        {"land", [&](writer::MapDiffWriter& d) { RaiseLand(d, bx, by, Original(bx, by).cells); },
         false},
        {"statics",
         [&](writer::MapDiffWriter& d) {
             std::vector<writer::StaticRecord> more = statics;
             more.push_back({tile, 4, 5, 0, 0});
             d.AddStatics(Number(bx, by), more);
         },
         false},
        // 110 altitude steps lift it 440 pixels: over the edge of the tile row above.
        {"a tall static",
         [&](writer::MapDiffWriter& d) {
             std::vector<writer::StaticRecord> more = Original(bx + 1, by + 1).statics;
             more.push_back({tile, 6, 7, 110, 0});
             d.AddStatics(Number(bx + 1, by + 1), more);
         },
         false},
        // The blocks at the picture's west corner become land without art, no statics: the
        // tiles only they drew come out black and go, and their column folder with them.
        {"tiles turned black",
         [&](writer::MapDiffWriter& d) {
             const std::vector<uint8_t> artless = {0xFF, 0x3F, 0};
             std::vector<uint8_t> cells;
             for (int cell = 0; cell < 64; ++cell) {
                 cells.insert(cells.end(), artless.begin(), artless.end());
             }
             for (const auto& block : {std::make_pair(300, 124), {300, 123}, {301, 124}}) {
                 d.AddLand(Number(block.first, block.second), cells);
                 d.AddStatics(Number(block.first, block.second), {});
             }
         },
         false},
        {"edited back",
         [&](writer::MapDiffWriter& d) { RaiseLand(d, bx, by, Original(bx, by).cells); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "map");
        fs::remove_all(dir / "fresh");
        std::string out;
        ASSERT_EQ(Render("map/", &out), 0) << Log();
        EXPECT_NE(out.find("Update: no manifest in " + dir.path + "/map; the whole map is drawn"),
                  std::string::npos)
            << out;
        writer::MapDiffWriter diffs;
        c.edit(diffs);
        diffs.Files().Write(world->path, 0);
        if (c.back) {
            ASSERT_EQ(Render("map/"), 0) << Log();
            TearDown();
        }
        ASSERT_EQ(Render("map/", &out), 0) << Log();
        EXPECT_NE(out.find(" are drawn again"), std::string::npos) << out;
        ASSERT_EQ(Render("fresh/"), 0) << Log();
        EXPECT_EQ(Differences(dir / "map", dir / "fresh"), std::set<std::string>());
        ASSERT_EQ(Render("map/", &out), 0) << Log();
        EXPECT_NE(out.find("Update: nothing changed in " + dir.path + "/map; nothing is drawn"),
                  std::string::npos)
            << out;
        TearDown();
    }
}

TEST_F(Update, OnlyAnIsometricWebMapOfOneFacetIsUpdated) {
    struct Case {
        const char* output;
        const char* keys;
        const char* said;
    };
    const Case cases[] = {
        {"out.png", "", "--update needs a web map: OUTPUT out.png does not end in /"},
        {"map/", "<FACET>all</FACET>", "--update draws one facet; FACET all is not updated"},
        {"map/", "<STYLE>radar</STYLE>",
         "--update draws the isometric picture; a radar map is drawn whole"},
    };
    for (const Case& c : cases) {
        keys = c.keys;
        EXPECT_EQ(Render(c.output), 2) << c.output << c.keys;
        EXPECT_NE(Log().find(c.said), std::string::npos) << Log();
        EXPECT_FALSE(fs::exists(dir / "map")) << c.keys;
        EXPECT_FALSE(fs::exists(dir / "out.png"));
    }
}

// What an update killed while writing leaves (a tile's or the manifest's temporary file)
// is gone after the next update that draws tiles.
TEST_F(Update, TheLeftoversOfAKilledUpdateAreRemoved) {
    ASSERT_EQ(Render("map/"), 0) << Log();
    std::ofstream(dir / "map/.varnel-manifest.Ab12Cd") << "half";
    std::ofstream(dir / "map/tiles/3/2/.0.png.tmp") << "half";
    RaiseBlocks(302, 302);
    ASSERT_EQ(Render("map/"), 0) << Log();
    ASSERT_EQ(Render("fresh/"), 0) << Log();
    EXPECT_EQ(Differences(dir / "map", dir / "fresh"), std::set<std::string>());
}

// What shapes the whole picture changed, or the manifest cannot be trusted: the whole map
// is drawn again, its line says why, and the folder is the fresh render's. A marker stands
// at the altitude of the land under it, so raising that land moves it.
TEST_F(Update, AWholePictureChangeDrawsTheWholeMapAndSaysWhy) {
    struct Case {
        const char* name;
        const char* keys;
        std::function<void()> change;
        std::string said;
        std::string logged;
    };
    std::ofstream(dir / "towns.csv") << "x,y,facet,name\n2421,981,0,Town\n";  // block (302, 122)
    const Case cases[] = {
        {"setting", "", [&] { keys = "<HUES>1</HUES>"; },
         "Update: the setting HUES changed; the whole map is drawn again", ""},
        {"marker", "<MARKERS>towns.csv</MARKERS>", [] { RaiseBlocks(302, 302); },
         "Update: the markers' places changed; the whole map is drawn again", ""},
        {"damaged manifest", "",
         [&] { std::ofstream(dir / "map/varnel-manifest", std::ios::app) << "more"; },
         "Update: the manifest is damaged; the whole map is drawn again",
         "The manifest " + dir.path +
             "/map/varnel-manifest cannot be used (its checksum does not match its bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "map");
        fs::remove_all(dir / "fresh");
        keys = c.keys;
        ASSERT_EQ(Render("map/"), 0) << Log();
        c.change();
        std::string out;
        ASSERT_EQ(Render("map/", &out), 0) << Log();
        EXPECT_NE(out.find(c.said), std::string::npos) << out;
        EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
        ASSERT_EQ(Render("fresh/"), 0) << Log();
        EXPECT_EQ(Differences(dir / "map", dir / "fresh"), std::set<std::string>());
        TearDown();
    }
}

// An update whose writes fail, or that is killed by the file size limit, midway: every tile
// is as before or as after, some are as after, and the next update completes the map, also
// when the edit was undone in between.
TEST_F(Update, AnInterruptedUpdateLeavesEachTileBeforeOrAfterAndIsCompletedNext) {
    struct Case {
        const char* name;
        const char* prefix;  // then "ulimit -f N; "
        bool undone;         // the edit is undone before the next update
    };
    const Case cases[] = {{"writes fail", "trap '' XFSZ; ", false},
                          {"killed", "", false},
                          {"killed, then the edit undone", "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "map");
        fs::remove_all(dir / "fresh");
        ASSERT_EQ(Render("map/"), 0) << Log();
        const auto before = Files(dir / "map");
        RaiseBlocks(301, 304);
        ASSERT_EQ(Render("fresh/"), 0) << Log();
        const auto after = Files(dir / "fresh");
        // A limit below the largest tile the edit changes: smaller ones are written, it is not.
        size_t largest = 0;
        for (const auto& f : after) {
            auto old = before.find(f.first);
            if (f.first.rfind("tiles/", 0) == 0 &&
                (old == before.end() || old->second != f.second)) {
                largest = std::max(largest, f.second.size());
            }
        }
        // (The shell's ulimit counts 512-byte blocks.)
        std::string limit = "ulimit -f " + std::to_string((largest - 1) / 512) + "; ";
        EXPECT_NE(Render("map/", nullptr, c.prefix + limit), 0);
        int asAfterOnly = 0;
        for (const auto& f : Files(dir / "map")) {
            if (f.first.rfind("tiles/", 0) != 0 ||
                fs::path(f.first).filename().string()[0] == '.') {
                continue;  // not a tile, or the temporary of one the limit stopped
            }
            auto old = before.find(f.first), now = after.find(f.first);
            bool asBefore = old != before.end() && old->second == f.second;
            bool asAfter = now != after.end() && now->second == f.second;
            EXPECT_TRUE(asBefore || asAfter) << f.first;
            asAfterOnly += asAfter && !asBefore ? 1 : 0;
        }
        EXPECT_GT(asAfterOnly, 0) << "the update was stopped before it wrote a tile";
        if (c.undone) {
            TearDown();
        }
        ASSERT_EQ(Render("map/"), 0) << Log();
        if (c.undone) {
            EXPECT_EQ(Files(dir / "map"), before);
        } else {
            EXPECT_EQ(Differences(dir / "map", dir / "fresh"), std::set<std::string>());
        }
        TearDown();
    }
}

}  // namespace
