// --update of a web map: the manifest read without trust, the tiles that changed blocks
// reach, and updated folders equal to fresh renders of the edited files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "TestUtil.h"
#include "WorldTestUtil.h"
#include "base/Checksum.h"
#include "loaders/BlockChecksum.h"
#include "output/MapManifest.h"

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
