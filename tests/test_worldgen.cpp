/*
 * Generates small worlds into temporary directories with the writer library and reads them back
 * through the loaders, so that each side is checked against the other. A typical test takes
 * options from SmallWorld, adjusts a field or two, calls GenerateWorld and only then opens loaders
 * on the directory it filled. ReadBlock turns a map block into plain vectors, which lets whole
 * blocks be compared with ==. Other tests compare file hashes, or hand in impossible regions and
 * expect an exception.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>

#include "CapturedLog.h"
#include "TestUtil.h"
#include "base/Debug.h"
#include "loaders/AnimLoader.h"
#include "loaders/ArtLoader.h"
#include "loaders/FontLoader.h"
#include "loaders/GroundTextureLoader.h"
#include "loaders/GumpLoader.h"
#include "loaders/HueLoader.h"
#include "loaders/RadarColLoader.h"
#include "loaders/SkillLoader.h"
#include "loaders/TileDataLoader.h"
#include "loaders/UOMap.h"
#include "writer/Sha256.h"
#include "writer/WorldGen.h"
#include "writer/WorldHues.h"
#include "writer/WorldImage.h"
#include "writer/WorldInterface.h"

namespace {

// The determinism test requires each of these to be non-empty, so it fails when GenerateWorld
// stops writing one. A new output file is covered only once its name is added here.
const char* const kFiles[] = {
    "map0.mul",    "statics0.mul", "staidx0.mul", "tiledata.mul", "art.mul",     "artidx.mul",
    "texmaps.mul", "texidx.mul",   "hues.mul",    "fonts.mul",    "gumpart.mul", "gumpidx.mul",
    "anim.mul",    "anim.idx",     "skills.mul",  "skills.idx",   "radarcol.mul"};

// A small stretch of coast, hills and a village of the world of seed 1.
writer::WorldOptions SmallWorld(const std::string& dir, int bx = 308, int by = 135, int w = 4,
                                int h = 4) {
    writer::WorldOptions o;
    o.outDir = dir;
    o.seed = 1;
    o.blockX = bx;
    o.blockY = by;
    o.blocksWide = w;
    o.blocksHigh = h;
    return o;
}

std::string Path(const TempDir& d, const char* name) {
    return d / name;
}

// FNV-1a of a file's bytes, read in large pieces (the map file is 77 MB, mostly holes).
uint64_t FileHash(const std::string& path, uint64_t* size) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buf(1 << 20);
    uint64_t h = 1469598103934665603ull;
    *size = 0;
    // The last read can come up short and put the stream in a failed state, but gcount still
    // reports the bytes it got, so they are hashed too. The read after that gets 0 bytes and ends
    // the loop. A map of 77070336 bytes takes 73 full pieces of 1048576 and one half piece.
    while (in.read(buf.data(), buf.size()) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            h = (h ^ static_cast<uint8_t>(buf[i])) * 1099511628211ull;
        }
        *size += static_cast<uint64_t>(in.gcount());
    }
    return h;
}

uint64_t FileHash(const std::string& path) {
    uint64_t size;
    return FileHash(path, &size);
}

TEST(WorldGen, SameSeedGivesSameBytesAndOtherSeedOtherWorld) {
    TempDir a, b, c;
    writer::GenerateWorld(SmallWorld(a.path));
    writer::GenerateWorld(SmallWorld(b.path));
    writer::WorldOptions other = SmallWorld(c.path);
    other.seed = 2;
    writer::GenerateWorld(other);
    for (const char* f : kFiles) {
        uint64_t size;
        uint64_t hash = FileHash(a / f, &size);
        // Two missing files would hash alike, so the equality below means something only for a
        // file with bytes in it.
        EXPECT_GT(size, 0u) << f;
        EXPECT_EQ(hash, FileHash(b / f)) << f;
    }
    EXPECT_NE(FileHash(a / "map0.mul"), FileHash(c / "map0.mul"));
    EXPECT_NE(FileHash(a / "texmaps.mul"), FileHash(c / "texmaps.mul"));
}

// One block in a form that compares with ==: the raw bytes of its 64 cells, 3 bytes each, and its
// statics in stored order. hasStatics marks a block for which the loader returned null, since the
// statics vector is just as empty after a count of 0.
struct BlockContent {
    std::vector<uint8_t> cells;
    std::vector<std::array<int, 5>> statics;  // tile, x, y, z, hue
    bool hasStatics = false;
};

BlockContent ReadBlock(UOMapLoader& map, int bx, int by) {
    BlockContent out;
    MulBlock block;
    map.LoadMapBlock(bx, by, &block);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&block);
    out.cells.assign(raw, raw + sizeof block);
    int count = 0;
    // The caller owns the returned array, and the array form of unique_ptr releases it with
    // delete[]. It may be null, which is why the loop tests s as well as the count.
    std::unique_ptr<staticinfo[]> s(map.LoadStatics(bx, by, count));
    out.hasStatics = s != nullptr;
    for (int i = 0; s && i < count; ++i) {
        out.statics.push_back({s[i].tileid, s[i].x, s[i].y, s[i].z, s[i].hue});
    }
    return out;
}

std::unique_ptr<UOMapLoader> OpenMap(const TempDir& d) {
    return std::make_unique<UOMapLoader>(Path(d, "map0.mul").c_str(),
                                         Path(d, "statics0.mul").c_str(),
                                         Path(d, "staidx0.mul").c_str(), 1);
}

// The mean colour of an art image's opaque pixels, as the radar colours are made.
uint16_t MeanArtColor(const Texture& t) {
    std::vector<uint16_t> pixels;
    for (int y = 0; y < t.GetHeight(); ++y) {
        for (int x = 0; x < t.GetWidth(); ++x) {
            pixels.push_back(SurfacePixel<uint16_t>(t.surface, x, y));
        }
    }
    return writer::world::MeanColor(pixels);
}

// The parameter of the WorldGenKinds tests. lowestZ is a lower bound on the height of each cell in
// the region: -5 for the sample world, -8 for the variety world.
struct WorldKind {
    bool variety;
    int lowestZ;  // water, lowered by the variety world's slopes
};

class WorldGenKinds : public ::testing::TestWithParam<WorldKind> {};

INSTANTIATE_TEST_SUITE_P(SampleAndVariety, WorldGenKinds,
                         ::testing::Values(WorldKind{false, -5}, WorldKind{true, -8}),
                         [](const ::testing::TestParamInfo<WorldKind>& tested) {
                             return tested.param.variety ? "Variety" : "Sample";
                         });

// Everything the map refers to exists: land art and ground textures for every land tile,
// art and tile data for every static, radar colours that are the mean colours of the art;
// statics lie in their block's cells.
TEST_P(WorldGenKinds, MapRefersOnlyToExistingArtTexturesAndTileData) {
    TempDir d;
    // Set up before the world is made, so that messages from the writer and the loaders below are
    // caught; the last line requires that there are none.
    CapturedLog log;
    writer::WorldOptions o = SmallWorld(d.path);
    o.variety = GetParam().variety;
    writer::WorldSummary summary = writer::GenerateWorld(o);
    auto map = OpenMap(d);
    cArtLoader art(d / "art.mul", d / "artidx.mul");
    cGroundTextureLoader textures(d / "texmaps.mul", d / "texidx.mul");
    cTileDataLoader tiledata(d / "tiledata.mul");
    cRadarColLoader radar(d / "radarcol.mul");
    std::set<int> land, statics, textureSides;
    uint64_t staticCount = 0;
    for (int bx = o.blockX; bx < o.blockX + o.blocksWide; ++bx) {
        for (int by = o.blockY; by < o.blockY + o.blocksHigh; ++by) {
            MulBlock block;
            map->LoadMapBlock(bx, by, &block);
            for (const MulCell& c : block.cells) {
                land.insert(c.tileid);
                EXPECT_GE(c.z, GetParam().lowestZ);
            }
            for (const auto& s : ReadBlock(*map, bx, by).statics) {
                statics.insert(s[0]);
                EXPECT_LT(s[1], 8);
                EXPECT_LT(s[2], 8);
                ++staticCount;
            }
        }
    }
    EXPECT_EQ(staticCount, summary.statics);
    EXPECT_GT(staticCount, 0u);
    for (int id : land) {
        std::unique_ptr<Texture> a(art.LoadArt(id)), t(textures.LoadTexture(id));
        ASSERT_TRUE(a && t) << "land tile " << id;
        EXPECT_EQ(a->GetWidth(), 44);
        EXPECT_EQ(radar.GetLandColor(id), MeanArtColor(*a)) << "land tile " << id;
        EXPECT_NE(radar.GetLandColor(id), 0) << "land tile " << id;
        textureSides.insert(t->GetWidth());
    }
    for (int tile : statics) {
        // Static images follow the 0x4000 land ids in the art file, so static tile 0x0CCA is art
        // 0x4CCA.
        std::unique_ptr<Texture> a(art.LoadArt(0x4000 + tile));
        ASSERT_TRUE(a) << "static tile " << tile;
        EXPECT_GT(a->GetWidth() * a->GetHeight(), 0);
        EXPECT_EQ(radar.GetStaticColor(tile), MeanArtColor(*a)) << "static tile " << tile;
        TileDataStaticEntry e{};
        EXPECT_EQ(tiledata.LoadEntry(tile, &e), 1);
    }
    // Exact equality asks for two things: no other texture side occurs, and both sizes are used by
    // the land of this region.
    EXPECT_EQ(textureSides, (std::set<int>{64, 128}));
    EXPECT_EQ(log.Text(), "");
}

// The variety world draws on many land tiles and static images, slopes every cell and
// fills town blocks with 60..160 statics.
TEST(WorldGen, VarietyWorldHasManyTilesSlopesAndTowns) {
    TempDir d;
    writer::WorldOptions o = SmallWorld(d.path, 300, 124, 16, 16);
    o.variety = true;
    writer::GenerateWorld(o);
    auto map = OpenMap(d);
    cArtLoader art(d / "art.mul", d / "artidx.mul");
    std::set<int> land, statics;
    size_t townBlocks = 0;
    int flat = 0;
    for (int bx = o.blockX; bx < o.blockX + o.blocksWide; ++bx) {
        for (int by = o.blockY; by < o.blockY + o.blocksHigh; ++by) {
            MulBlock block;
            map->LoadMapBlock(bx, by, &block);
            // Rows and columns stop at 6 because a cell is compared with its right, lower and
            // diagonal neighbours at c[1], c[8] and c[9]; from row 7 the lower ones would lie past
            // the 64 cells of the block. That leaves 49 cells per block.
            for (int y = 0; y < 7; ++y) {
                for (int x = 0; x < 7; ++x) {
                    const MulCell* c = &block.cells[y * 8 + x];
                    land.insert(c->tileid);
                    flat += c->z == c[1].z && c->z == c[8].z && c->z == c[9].z;
                }
            }
            BlockContent content = ReadBlock(*map, bx, by);
            townBlocks += content.statics.size() >= 60;
            EXPECT_LE(content.statics.size(), 160u);
            for (const auto& s : content.statics) {
                statics.insert(s[0]);
            }
        }
    }
    EXPECT_GT(land.size(), 100u);
    EXPECT_GT(statics.size(), 300u);
    EXPECT_GT(townBlocks, 0u);
    // 256 blocks of 49 cells are 12544; a fiftieth, in integer division, is 250, so at most 249
    // cells may be flat.
    EXPECT_LT(flat, 256 * 49 / 50);  // most cells have a slope (a corner differs)
    for (int tile : statics) {
        std::unique_ptr<Texture> a(art.LoadArt(0x4000 + tile));
        ASSERT_TRUE(a);
        EXPECT_GE(a->GetWidth(), 16);
        EXPECT_LE(a->GetWidth(), 64);
        EXPECT_GE(a->GetHeight(), 16);
        EXPECT_LE(a->GetHeight(), 140);
    }
}

// Static images are outlined objects: opaque black pixels (0x8000 once decoded) and
// transparent ones (0), and ground-like road tiles are full diamonds.
// --diffs: the diff files change one block of the region, a town block: all its land one
// tile, some of its statics gone and others added; every other block stays as it was.
TEST(WorldGen, DiffFilesChangeOneTownBlock) {
    TempDir d;
    writer::WorldOptions o = SmallWorld(d.path);
    o.diffs = true;
    writer::GenerateWorld(o);
    // Both loaders read the same base files and only the second gets the diffs, so each difference
    // between them comes from the diff files.
    auto plain = OpenMap(d);
    auto patched = OpenMap(d);
    patched->OpenDiffs(MapDiffPathsFor(d.path + "/", 0));
    int changed = 0;
    for (int bx = o.blockX; bx < o.blockX + o.blocksWide; ++bx) {
        for (int by = o.blockY; by < o.blockY + o.blocksHigh; ++by) {
            BlockContent before = ReadBlock(*plain, bx, by);
            BlockContent after = ReadBlock(*patched, bx, by);
            if (before.cells == after.cells && before.statics == after.statics) {
                continue;
            }
            ++changed;
            SCOPED_TRACE(testing::Message() << bx << "/" << by);
            EXPECT_GE(before.statics.size(), 20u);  // a town block
            std::set<int> tiles;
            // A cell is 3 bytes: the tile id, low byte first, then z, which is left out. Bytes
            // 0x03 and 0x01 give 0x0103.
            for (size_t at = 0; at < after.cells.size(); at += 3) {
                tiles.insert(after.cells[at] | after.cells[at + 1] << 8);
            }
            EXPECT_EQ(tiles.size(), 1u);
            // As sets, the statics can be matched whatever their order. With 30 before, 28 after
            // and 20 in both, 10 were removed and 8 added; the three checks on kept ask for at
            // least one in each of these groups.
            std::set<std::array<int, 5>> was(before.statics.begin(), before.statics.end());
            std::set<std::array<int, 5>> is(after.statics.begin(), after.statics.end());
            size_t kept = 0;
            for (const auto& s : is) {
                kept += was.count(s);
            }
            EXPECT_GT(kept, 0u);
            EXPECT_LT(kept, was.size());  // removed
            EXPECT_LT(kept, is.size());   // added
        }
    }
    EXPECT_EQ(changed, 1);
}

TEST(WorldGen, StaticImagesHaveOutlinesAndTransparency) {
    TempDir d;
    writer::GenerateWorld(SmallWorld(d.path, 0, 0, 1, 1));
    cArtLoader art(d / "art.mul", d / "artidx.mul");
    const int outlined[] = {0x0CCA, 0x0CD0, 0x0C8E, 0x1363, 0x0006, 0x0007, 0x05D0};
    for (int tile : outlined) {
        std::unique_ptr<Texture> t(art.LoadArt(0x4000 + tile));
        ASSERT_TRUE(t && t->surface) << tile;
        SDL_Surface* s = t->surface;
        int black = 0, clear = 0;
        for (int y = 0; y < s->h; ++y) {
            // pitch counts bytes and may exceed the width of the pixels, so the row is found with
            // byte arithmetic before the cast to 16-bit pixels.
            const uint16_t* row = reinterpret_cast<const uint16_t*>(
                static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
            for (int x = 0; x < s->w; ++x) {
                black += row[x] == 0x8000;
                clear += row[x] == 0;
            }
        }
        EXPECT_GT(black, 0) << tile;
        EXPECT_GT(clear, 0) << tile;
    }
    std::unique_ptr<Texture> road(art.LoadArt(0x4000 + 0x1796));
    ASSERT_TRUE(road);
    EXPECT_EQ(road->GetWidth(), 44);
    EXPECT_EQ(road->GetHeight(), 44);
}

TEST(WorldGen, InterfaceFilesLoadWithoutErrors) {
    TempDir d;
    CapturedLog log;
    writer::GenerateWorld(SmallWorld(d.path, 0, 0, 1, 1));
    EXPECT_EQ(cHueLoader(d / "hues.mul").GetCount(), size_t(writer::world::kHueCount));
    EXPECT_EQ(cFontLoader(d / "fonts.mul").GetCount(), size_t(writer::world::kFontCount));
    EXPECT_EQ(cSkillLoader(d / "skills.mul", d / "skills.idx").GetCount(),
              size_t(writer::world::kSkillCount));
    cGumpLoader gumps(d / "gumpart.mul", d / "gumpidx.mul");
    for (int id = 0; id < writer::world::kGumpCount; ++id) {
        std::unique_ptr<Texture> g(gumps.LoadGump(id));
        EXPECT_TRUE(g && g->surface) << id;
    }
    cAnimLoader anims(d / "anim.mul", d / "anim.idx");
    for (unsigned body = 0; body < 2; ++body) {
        std::unique_ptr<cAnimation> a(
            anims.LoadAnimation(static_cast<int>(getAnimationBase(body))));
        ASSERT_TRUE(a) << body;
        EXPECT_EQ(a->GetFrameCount(), 5u);
    }
    EXPECT_EQ(log.Text(), "");
}

// Hues are chosen apart from everything else: without the statics' hue fields and the
// tiles' partial-hue flags, the files are those the generator wrote before it gave hues.
TEST(WorldGen, HuesChangeNothingButHueFieldsAndPartialHueFlags) {
    TempDir d;
    writer::WorldOptions o = SmallWorld(d.path, 300, 120, 6, 6);
    o.seed = 7;
    writer::GenerateWorld(o);
    std::vector<uint8_t> statics = ReadAll(d / "statics0.mul");
    // A static takes 7 bytes: the tile id in 2, then x, y, z, and the hue in bytes 5 and 6. The
    // loop blanks the hue in memory and leaves the file as it is.
    ASSERT_EQ(statics.size() % 7, 0u);
    size_t hued = 0;
    for (size_t at = 0; at < statics.size(); at += 7) {
        hued += statics[at + 5] || statics[at + 6];
        statics[at + 5] = statics[at + 6] = 0;
    }
    // More than a tenth of the statics must have a hue: 700 bytes are 100 statics, so at least 11
    // of them.
    EXPECT_GT(hued, statics.size() / 7 / 10);
    std::vector<uint8_t> tiledata = ReadAll(d / "tiledata.mul");
    size_t partial = 0;
    for (unsigned tile = 0; tile <= cTileDataLoader::kMaxIndex; ++tile) {
        uint8_t* flags = tiledata.data() + cTileDataLoader::EntryOffset(tile);
        partial += (flags[2] & 0x04) != 0;
        flags[2] &= static_cast<uint8_t>(~0x04);  // 0x00040000, little-endian
    }
    EXPECT_GT(partial, 0u);
    // The digests pin the output for seed 7 and this region. A change in placement, tile choice or
    // tile data outside the blanked bits breaks them, so new random choices must leave the
    // existing ones alone.
    EXPECT_EQ(writer::Sha256Hex(statics),
              "4cf8d0df02bf484a39cf39b486230cf3de011310102adb3f0ebdc3e5e5b23b20");
    EXPECT_EQ(writer::Sha256Hex(ReadAll(d / "staidx0.mul")),
              "ff23f8580c86ba21cebf0de2e57588ec7fdf9b7baafcfcd0c8bff7ce632cce89");
    EXPECT_EQ(writer::Sha256Hex(tiledata),
              "3943ccd22997f1ae1fedce99c5e8e298b80a81ce33187965f7e0770caad45fab");
}

// Only the region is filled; a block's content does not depend on the region around it.
TEST(WorldGen, RegionIsFilledAndBlocksDoNotDependOnIt) {
    // The small region covers blocks 309..310 by 136..138 and lies wholly inside the large one,
    // 307..312 by 134..139. Its border blocks are inner blocks of the large world, so a generator
    // that let the region's edge influence a block would give different bytes.
    TempDir small, large;
    writer::GenerateWorld(SmallWorld(small.path, 309, 136, 2, 3));
    writer::GenerateWorld(SmallWorld(large.path, 307, 134, 6, 6));
    auto a = OpenMap(small), b = OpenMap(large);
    int withStatics = 0;
    for (int bx = 309; bx < 311; ++bx) {
        for (int by = 136; by < 139; ++by) {
            BlockContent inSmall = ReadBlock(*a, bx, by), inLarge = ReadBlock(*b, bx, by);
            EXPECT_EQ(inSmall.cells, inLarge.cells) << bx << "," << by;
            EXPECT_EQ(inSmall.statics, inLarge.statics) << bx << "," << by;
            EXPECT_NE(inSmall.cells, std::vector<uint8_t>(192, 0));
            withStatics += inSmall.hasStatics;
        }
    }
    EXPECT_GT(withStatics, 0);
    // The blocks next to the region on its four sides, then the first and last block of the map.
    const int outside[][2] = {{308, 136}, {311, 136}, {309, 135}, {309, 139}, {0, 0}, {767, 511}};
    for (const auto& o : outside) {
        BlockContent c = ReadBlock(*a, o[0], o[1]);
        EXPECT_EQ(c.cells, std::vector<uint8_t>(192, 0)) << o[0] << "," << o[1];
        EXPECT_FALSE(c.hasStatics) << o[0] << "," << o[1];
    }
    EXPECT_EQ(a->GetWidth(), 768);
    // Blocks outside the region still take their place in the file, 196 bytes each against the 192
    // of the cells, so the size does not depend on the region.
    EXPECT_EQ(std::filesystem::file_size(small / "map0.mul"), 768u * 512u * 196u);
}

TEST(WorldGen, RegionsOutsideTheMapAreRefused) {
    // An empty region, a negative start, or an end past the map: 765 + 4 is 769 of 768 columns and
    // 509 + 4 is 513 of 512 rows.
    struct Case {
        int x, y, w, h;
    } cases[] = {{0, 0, 0, 4},   {0, 0, 4, 0},   {-1, 0, 4, 4}, {0, -1, 4, 4},
                 {765, 0, 4, 4}, {0, 509, 4, 4}, {0, 0, 769, 1}};
    TempDir d;
    for (const Case& c : cases) {
        EXPECT_THROW(writer::GenerateWorld(SmallWorld(d.path, c.x, c.y, c.w, c.h)),
                     std::invalid_argument)
            << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
    // Ends exactly on the map's edge, 766 + 2 = 768 and 510 + 2 = 512, so the limit itself is
    // allowed.
    EXPECT_NO_THROW(writer::GenerateWorld(SmallWorld(d.path, 766, 510, 2, 2)));
}

// Regions are checked against the facet's size; facets outside 0..5 are refused.
TEST(WorldGen, RegionsOutsideTheFacetAreRefused) {
    // Each region is 4 by 4 blocks, so a start at 893 ends at 897, which the wide facet 0 must be
    // too narrow for. Facets 2 to 4 have one case that oversteps in x and one in y. The last two
    // start at 0, 0, leaving the facet number as the only reason to refuse.
    struct Case {
        int facet;
        bool wide;
        int x, y;
    } cases[] = {{0, true, 893, 0},  {1, false, 765, 0}, {2, false, 285, 0}, {2, false, 0, 197},
                 {3, false, 317, 0}, {3, false, 0, 253}, {4, false, 178, 0}, {4, false, 0, 178},
                 {5, false, 157, 0}, {6, false, 0, 0},   {-1, false, 0, 0}};
    TempDir d;
    for (const Case& c : cases) {
        writer::WorldOptions o = SmallWorld(d.path, c.x, c.y, 4, 4);
        o.facet = c.facet;
        o.wideMap = c.wide;
        EXPECT_THROW(writer::GenerateWorld(o), std::invalid_argument)
            << c.facet << ": " << c.x << "," << c.y;
    }
}

TEST(WorldGen, UnwritableDirectoryIsReported) {
    // The region itself is valid, so the failure comes from writing; runtime_error keeps it apart
    // from the invalid_argument of a bad region.
    EXPECT_THROW(writer::GenerateWorld(SmallWorld("/nonexistent/varnel-world", 0, 0, 1, 1)),
                 std::runtime_error);
}

}  // namespace
