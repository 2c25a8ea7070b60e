// Map, art and gumps read from containers: the same blocks and images as from the .mul
// files the same writer makes, and damaged entries left out.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "CapturedLog.h"
#include "TestUtil.h"
#include "loaders/ArtLoader.h"
#include "loaders/GumpLoader.h"
#include "loaders/MapContainer.h"
#include "loaders/Texture.h"
#include "loaders/UOMap.h"
#include "loaders/VerdataLoader.h"
#include "writer/ArtWriter.h"
#include "writer/ByteWriter.h"
#include "writer/GumpWriter.h"
#include "writer/MapWriter.h"
#include "writer/UopWriter.h"
#include "writer/VerdataWriter.h"

namespace {

using writer::UopLayout;
using Bytes = std::vector<uint8_t>;

// Each image or map comparison runs once per way of storing entries, so plain and zlib payloads
// both pass through the readers.
const UopLayout::Storage kStorages[] = {UopLayout::kStored, UopLayout::kZlib, UopLayout::kMixed};

// The capacity is kept below the number of entries so that one table cannot hold them all and the
// reader has to go on to the next. The callers follow this: 3 for four art images, 1 for two
// gumps, 100 for the 112 entries of the wide map.
UopLayout Layout(UopLayout::Storage storage, uint32_t capacity = 5) {
    UopLayout layout;
    layout.storage = storage;
    layout.tableCapacity = capacity;
    return layout;
}

// Compares every byte, the block header as well as the 64 cells, so a reader has to fill the whole
// struct. Callers that pass an uninitialised block rely on that.
bool SameBlock(const MulBlock& a, const MulBlock& b) {
    return memcmp(&a, &b, sizeof a) == 0;
}

// Both kinds of map: blocks at the ends of entries and of the map, and their statics.
TEST(UopMap, BlocksAndStaticsAreThoseOfTheMapFile) {
    for (int mapNumber : {1, 2}) {
        for (UopLayout::Storage storage : kStorages) {
            SCOPED_TRACE(testing::Message() << "map " << mapNumber << ", storage " << storage);
            TempDir dir;
            writer::MapWriter w(mapNumber);
            const int h = w.Height();
            // Entries hold 4096 blocks: 4095 is the last of entry 0, 4096 and 4097 begin entry 1,
            // 12345 is block 57 of entry 3, and the last number is the final block of the map.
            const uint32_t numbers[] = {0,    4095,  4096,
                                        4097, 12345, static_cast<uint32_t>(w.Width() * h - 1)};
            for (uint32_t n : numbers) {
                // Blocks are numbered down the columns, n = bx * h + by. With a height of 512,
                // block 4097 is bx 8, by 1.
                int bx = static_cast<int>(n) / h, by = static_cast<int>(n) % h;
                // The tile is n + 1 so that block 0 also differs from a block of zeros; n % 50
                // keeps the altitude within int8_t.
                w.FillBlock(bx, by, static_cast<uint16_t>(n + 1), static_cast<int8_t>(n % 50));
                // The last cell of the block gets its own tile and a negative altitude, which
                // shows up a block that is cut short, shifted or read without its sign.
                w.SetCell(bx * 8 + 7, by * 8 + 7, 0xABCD, -3);
                w.AddStatic(bx * 8 + 1, by * 8 + 2, 5, static_cast<uint16_t>(n));
            }
            w.Write(dir / "map.mul", dir / "statics.mul", dir / "staidx.mul");
            // Map 1 is stored under file number 0, map 2 under its own. The container and the
            // Facet given to the modern loader must use the same number, while the classic loader
            // takes mapNumber.
            int fileNumber = mapNumber == 2 ? 2 : 0;
            w.WriteContainer(dir / "map.uop", fileNumber, Layout(storage));
            UOMapLoader classic((dir / "map.mul").c_str(), (dir / "statics.mul").c_str(),
                                (dir / "staidx.mul").c_str(), mapNumber);
            UOMapLoader modern(ContainerPath{dir / "map.uop", dir / "map.mul"},
                               (dir / "statics.mul").c_str(), (dir / "staidx.mul").c_str(),
                               Facet{fileNumber});
            ASSERT_EQ(modern.GetMissingFile(), "");
            EXPECT_EQ(modern.GetWidth(), classic.GetWidth());
            EXPECT_EQ(modern.GetHeldBlocks(), static_cast<uint64_t>(w.Width()) * h);
            EXPECT_EQ(classic.GetHeldBlocks(), modern.GetHeldBlocks());
            for (uint32_t n : numbers) {
                // The neighbour n + 1 is mostly a block nobody filled. After the last block it
                // gives bx = Width(), by = 0, just outside the map, where both loaders must still
                // agree.
                for (uint32_t m : {n, n + 1}) {
                    int bx = static_cast<int>(m) / h, by = static_cast<int>(m) % h;
                    MulBlock a, b;
                    classic.LoadMapBlock(bx, by, &a);
                    modern.LoadMapBlock(bx, by, &b);
                    EXPECT_TRUE(SameBlock(a, b)) << m;
                    int ca = 0, cb = 0;
                    // LoadStatics hands over an array that the caller must free, and sets the
                    // count through its last argument. Only the counts are compared here.
                    std::unique_ptr<staticinfo[]> sa(classic.LoadStatics(bx, by, ca));
                    std::unique_ptr<staticinfo[]> sb(modern.LoadStatics(bx, by, cb));
                    EXPECT_EQ(ca, cb) << m;
                }
            }
        }
    }
}

// Facet 0 is 7168 cells wide when the container's entries hold 896 x 512 blocks.
TEST(UopMap, AContainerOfTheWideMapMakesFacet0Wide) {
    TempDir dir;
    writer::MapWriter w(896, 512);
    // Cell 7000 is in block column 875, past the 768 columns of the narrower facet 0, so it can be
    // read back only if the map is taken as wide.
    w.SetCell(7000, 10, 5, 3);
    w.WriteStatics(dir / "statics.mul", dir / "staidx.mul");
    // 896 * 512 / 4096 makes 112 entries. The cell's block is 875 * 512 + 1 = 448001, which falls
    // in entry 109.
    w.WriteContainer(dir / "map.uop", 0, Layout(UopLayout::kZlib, 100));
    UOMapLoader map(ContainerPath{dir / "map.uop", dir / "map0.mul"}, (dir / "statics.mul").c_str(),
                    (dir / "staidx.mul").c_str(), Facet{0});
    EXPECT_EQ(map.GetHeldBlocks(), 896u * 512u);
    EXPECT_EQ(map.GetWidth(), 896);
    MulBlock block;
    map.LoadMapBlock(7000 / 8, 10 / 8, &block);
    // Cells lie row by row within a block: x 7000 % 8 = 0 and y 10 % 8 = 2 give index 16.
    EXPECT_EQ(block.cells[(10 % 8) * 8 + 7000 % 8].tileid, 5);
    EXPECT_EQ(block.cells[(10 % 8) * 8 + 7000 % 8].z, 3);
}

// A map container written entry by entry: `blocks[k]` blocks in entry k (-1: no entry);
// each block's first cell holds its number.
void WriteMapEntries(const std::string& path, const std::vector<int>& blocks, bool compress) {
    writer::UopWriter w(3);
    for (size_t k = 0; k < blocks.size(); ++k) {
        // A skipped entry does not renumber those after it, because names and block numbers both
        // come from k.
        if (blocks[k] < 0) {
            continue;
        }
        writer::ByteWriter payload;
        for (int b = 0; b < blocks[k]; ++b) {
            uint32_t number = static_cast<uint32_t>(k * 4096 + static_cast<size_t>(b));
            // One block is 196 bytes: a 4-byte header, the first cell's tile (2) and altitude (1),
            // then 189 zeros for the other 63 cells. The altitude of 1 tells a written block from
            // zeros even where its number is 0.
            payload.u32(0).u16(static_cast<uint16_t>(number)).i8(1).zeros(189);
        }
        char name[64];
        // The entry is looked up by its full name, so the eight digits with leading zeros have to
        // match what the reader builds.
        snprintf(name, sizeof name, "build/map0legacymul/%08zu.dat", k);
        w.Add(name, payload.bytes, compress);
    }
    w.Write(path);
}

// The held count is the unbroken run from block 0, yet blocks behind a gap stay readable. In
// ShortEntry the run ends at 4096 + 100 = 4196, which reads as zeros, while block 8192 in entry 2
// is still found.
TEST(UopMap, HeldBlocksEndAtTheFirstGapAndMissingBlocksReadAsZeros) {
    struct Case {
        const char* name;
        std::vector<int> blocks;
        uint64_t held;
        uint32_t present, absent;  // a block read back, one that reads as zeros
    } const cases[] = {
        {"Full", {4096, 4096, 4096}, 3 * 4096, 3 * 4096 - 1, 3 * 4096},
        {"MissingEntry", {4096, -1, 4096}, 4096, 2 * 4096 + 7, 4096 + 7},
        {"ShortEntry", {4096, 100, 4096}, 4096 + 100, 2 * 4096, 4096 + 100},
        {"NoFirstEntry", {-1, 4096}, 0, 4096, 0},
        {"PartLastEntry", {4096, 4096, 7}, 2 * 4096 + 7, 2 * 4096 + 6, 2 * 4096 + 7},
    };
    for (const Case& c : cases) {
        for (bool compress : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (compress ? ", zlib" : ", stored"));
            TempDir dir;
            WriteMapEntries(dir / "map.uop", c.blocks, compress);
            MapContainer map;
            ASSERT_TRUE(map.Open(dir / "map.uop", 0));
            EXPECT_EQ(map.HeldBlocks(), c.held);
            MulBlock block;
            map.ReadBlock(c.present, &block);
            EXPECT_EQ(block.cells[0].tileid, static_cast<uint16_t>(c.present));
            EXPECT_EQ(block.cells[0].z, 1);
            // Filled with ones first, so that the zeros below must have been written by ReadBlock
            // and were not simply left there.
            memset(&block, 0xFF, sizeof block);
            map.ReadBlock(c.absent, &block);
            EXPECT_TRUE(SameBlock(block, MulBlock{}));
        }
    }
}

TEST(UopMap, AnEntryThatDoesNotInflateReadsAsZerosAndIsReportedOnce) {
    CapturedLog log;
    writer::UopWriter w;
    // The payload is stored as given and declared to unpack to a full entry, 4096 * 196 = 802816
    // bytes. A first byte of 0x5A does not name the deflate method, so zlib rejects it at the
    // header.
    w.AddRaw("build/map0legacymul/00000000.dat", Bytes(1000, 0x5A), 1, 4096 * 196);
    w.Write(log.dir / "map.uop");
    MapContainer map;
    ASSERT_TRUE(map.Open(log.dir / "map.uop", 0));
    // All three blocks lie in the same entry, so the single log line expected below shows that the
    // failure is not reported again on later reads.
    for (uint32_t n : {0u, 1u, 4095u}) {
        MulBlock block;
        memset(&block, 0xFF, sizeof block);
        map.ReadBlock(n, &block);
        EXPECT_TRUE(SameBlock(block, MulBlock{})) << n;
    }
    EXPECT_EQ(log.Lines(), 1) << log.Text();
    EXPECT_NE(log.Text().find("Damaged entry build/map0legacymul/00000000.dat in "),
              std::string::npos);
}

TEST(UopMap, AFileThatIsNotAContainerIsAMissingMapNamedByItsClassicFile) {
    CapturedLog log;
    writer::WriteFile(log.dir / "map.uop", Bytes(100, 1));
    writer::MapWriter w;
    // The statics files are sound, which leaves the map as the one file that can be reported
    // missing.
    w.WriteStatics(log.dir / "statics.mul", log.dir / "staidx.mul");
    // Capturing has to start before the loader is constructed, since the constructor does the
    // loading and prints the line checked below.
    testing::internal::CaptureStdout();
    UOMapLoader map(ContainerPath{log.dir / "map.uop", "classic/map0.mul"},
                    (log.dir / "statics.mul").c_str(), (log.dir / "staidx.mul").c_str(), Facet{0});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(map.GetMissingFile(), "classic/map0.mul");
    EXPECT_EQ(out, "While loading classic/map0.mul: \n");
    EXPECT_EQ(map.GetWidth(), 0);
    EXPECT_NE(log.Text().find("Not a container file (no container header): " + log.dir / "map.uop"),
              std::string::npos)
        << log.Text();
}

// Every pixel of a 16-bit texture, with its size.
std::vector<uint16_t> Pixels(const Texture* t) {
    // The size comes first, so images with equal pixels but different shapes differ. A null
    // texture gives an empty list, which no real texture can equal, and two missing images compare
    // as equal.
    std::vector<uint16_t> all;
    if (!t) {
        return all;
    }
    all.push_back(static_cast<uint16_t>(t->GetWidth()));
    all.push_back(static_cast<uint16_t>(t->GetHeight()));
    for (int y = 0; y < t->GetHeight(); ++y) {
        for (int x = 0; x < t->GetWidth(); ++x) {
            all.push_back(SurfacePixel<uint16_t>(t->surface, x, y));
        }
    }
    return all;
}

std::vector<uint16_t> Pattern(size_t n, int seed) {
    std::vector<uint16_t> p(n);
    for (size_t i = 0; i < n; ++i) {
        // Every fifth pixel is 0, which breaks up the runs the encoders make; the seed shifts
        // where. With seed 1, pixel 0 is 1, pixel 1 is 98 and pixel 4 is 0. Larger products wrap
        // to 16 bits.
        p[i] = (i + static_cast<size_t>(seed)) % 5 ? static_cast<uint16_t>(i * 97 + seed) : 0;
    }
    return p;
}

TEST(UopArt, ImagesAreThoseOfArtMul) {
    for (UopLayout::Storage storage : kStorages) {
        SCOPED_TRACE(storage);
        TempDir dir;
        writer::ArtWriter w;
        w.AddLand(0, Pattern(44 * 44, 1));
        w.AddLand(0x3FFF, Pattern(44 * 44, 2));
        w.AddStatic(0, 9, 13, Pattern(9 * 13, 3));
        w.AddStatic(0xFFFF, 44, 90, Pattern(44 * 90, 4));
        w.Write(dir / "art.mul", dir / "artidx.mul");
        w.WriteContainer(dir / "art.uop", Layout(storage, 3));
        cArtLoader classic(dir / "art.mul", dir / "artidx.mul");
        cArtLoader modern(ContainerPath{dir / "art.uop", dir / "art.mul"});
        // Land ids end at 0x3FFF and statics start at 0x4000, so these are the first and last of
        // each kind, then one absent id of each.
        for (int id : {0, 0x3FFF, 0x4000, 0x4000 + 0xFFFF, 1, 0x4001}) {
            std::unique_ptr<Texture> a(classic.LoadArt(id)), b(modern.LoadArt(id));
            EXPECT_EQ(Pixels(b.get()), Pixels(a.get())) << id;
            // Two absent images would pass the comparison above, so presence is checked on its
            // own.
            EXPECT_EQ(b != nullptr, id != 1 && id != 0x4001) << id;
        }
        // One past the last static, 0x4000 + 0xFFFF.
        EXPECT_EQ(modern.LoadArt(0x14000), nullptr);
    }
}

TEST(UopArt, VerdataDoesNotPatchAContainer) {
    TempDir dir;
    writer::ArtWriter w;
    w.AddStatic(0, 2, 1, {1, 1});
    w.WriteContainer(dir / "art.uop");
    writer::VerdataWriter patch;
    // Id 0x4000 is static 0. The patch is 4 pixels wide and the container's image 2, so the width
    // alone tells which one was loaded.
    patch.Add(VERDATA_FILE_ART, 0x4000, writer::EncodeStaticArt(4, 1, {0, 9, 0, 0}));
    patch.Write(dir / "verdata.mul");
    cVerdataLoader verdata(dir / "verdata.mul");
    pVerdataLoader = &verdata;
    cArtLoader loader(ContainerPath{dir / "art.uop", dir / "art.mul"});
    std::unique_ptr<Texture> t(loader.LoadArt(0x4000));
    // Reset before the assertions: ASSERT_NE returns from the test on failure, and the global
    // would then keep pointing at the destroyed local loader.
    pVerdataLoader = nullptr;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetWidth(), 2);
}

TEST(UopArt, ShortLandRecordsAreDamaged) {
    CapturedLog log;
    writer::UopWriter w;
    // A land tile is a diamond with rows of 2, 4 ... 44, 44 ... 2 pixels, 1012 in all, or 2024
    // bytes. This record is one byte short; the next fits exactly.
    w.Add("build/artlegacymul/00000005.tga", Bytes(2023, 0x11), true);
    w.Add("build/artlegacymul/00000006.tga", Bytes(2024, 0x11), false);
    w.Write(log.dir / "art.uop");
    cArtLoader loader(ContainerPath{log.dir / "art.uop", "art.mul"});
    EXPECT_EQ(std::unique_ptr<Texture>(loader.LoadArt(5)), nullptr);
    EXPECT_NE(std::unique_ptr<Texture>(loader.LoadArt(6)), nullptr);
    EXPECT_NE(log.Text().find("Damaged art 5 in " + log.dir / "art.uop" +
                              ": land tile shorter than its pixels"),
              std::string::npos)
        << log.Text();
}

TEST(UopGumps, ImagesAreThoseOfGumpartMul) {
    for (UopLayout::Storage storage : kStorages) {
        SCOPED_TRACE(storage);
        TempDir dir;
        writer::GumpWriter w;
        w.Add(0, writer::GumpFromPixels(7, 9, Pattern(63, 1)));
        w.Add(3, writer::SolidGump(120, 80, 0x7C00));
        w.Write(dir / "gumpart.mul", dir / "gumpidx.mul");
        w.WriteContainer(dir / "gumps.uop", Layout(storage, 1));
        cGumpLoader classic(dir / "gumpart.mul", dir / "gumpidx.mul");
        cGumpLoader modern(ContainerPath{dir / "gumps.uop", dir / "gumpart.mul"});
        for (int id : {0, 1, 3}) {
            std::unique_ptr<Texture> a(classic.LoadGump(id)), b(modern.LoadGump(id));
            EXPECT_EQ(Pixels(b.get()), Pixels(a.get())) << id;
            // Id 1 is a gap between the two gumps, and CheckGump has to agree with LoadGump about
            // it.
            EXPECT_EQ(modern.CheckGump(id), id != 1) << id;
        }
    }
}

// The size at the start of a gump entry is checked like gumpidx.mul's extra.
TEST(UopGumps, EntriesWithoutASoundSizeHaveNoImage) {
    struct Case {
        const char* name;
        Bytes payload;
        bool image;
    };
    writer::ByteWriter sound, negative, huge, cut, noTable;
    Bytes image = writer::GumpBytes(writer::SolidGump(2, 2, 0x1234));
    // An entry starts with width and height as 32-bit numbers, followed by the image bytes. The
    // variants below keep the same image and spoil only the size.
    sound.i32(2).i32(2).raw(image);
    negative.i32(-2).i32(2).raw(image);
    huge.i32(2).i32(0x10000).raw(image);
    cut.i32(2);
    // Twenty rows need 20 * 4 = 80 bytes of row offsets, more than the 2 x 2 image brings.
    noTable.i32(2).i32(20).raw(image);  // the row table runs past the image
    const Case cases[] = {{"Sound", sound.bytes, true},
                          {"NegativeWidth", negative.bytes, false},
                          {"HeightPastASide", huge.bytes, false},
                          {"SizeCutShort", cut.bytes, false},
                          {"TablePastTheImage", noTable.bytes, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writer::UopWriter w;
        // The number in the name is the gump id, so it must match the 2 passed to LoadGump.
        w.Add("build/gumpartlegacymul/00000002.tga", c.payload, false);
        w.Write(dir / "gumps.uop");
        cGumpLoader loader(ContainerPath{dir / "gumps.uop", "gumpart.mul"});
        std::unique_ptr<Texture> t(loader.LoadGump(2));
        EXPECT_EQ(t != nullptr, c.image);
    }
}

}  // namespace
