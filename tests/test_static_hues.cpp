// Statics drawn in their hues (HUES 1): the recolouring rule, the hued images the drawing
// threads share, and whole renders compared with worlds written already recoloured.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "CapturedLog.h"
#include "DrawnArt.h"
#include "TestUtil.h"
#include "loaders/ArtLoader.h"
#include "loaders/HueLoader.h"
#include "loaders/StaticHues.h"
#include "loaders/UOMap.h"
#include "renderer/world/HuedArt.h"
#include "renderer/world/ImageStore.h"
#include "writer/ArtWriter.h"
#include "writer/HueWriter.h"
#include "writer/WorldGen.h"
#include "writer/WorldHues.h"

namespace {

using writer::world::RecolouredTiles;

// The world generator's hues, as the program reads them from its hues.mul.
StaticHues WorldHues() {
    std::vector<StaticHues::Ramp> ramps;
    for (const writer::Hue& hue : writer::world::WorldHueTable()) {
        StaticHues::Ramp ramp;
        for (size_t c = 0; c < ramp.size(); ++c) {
            ramp[c] = hue.colors[c] & 0x7FFF;
        }
        ramps.push_back(ramp);
    }
    return StaticHues(ramps);
}

TEST(StaticHues, ResolveGivesTheHueIdAndWhetherItIsPartial) {
    const struct {
        uint16_t field;
        uint32_t tileFlags;
        uint16_t resolved;
    } cases[] = {
        {0, 0, 0},
        {0x8000, 0, 0},  // id 0 is none, partial or not
        {1, 0, 1},
        {48, 0x00000200, 48},
        {0x8000 | 5, 0, 0x8000 | 5},
        {7, StaticHues::kPartialTileFlag, 0x8000 | 7},
        {0x8000 | 7, StaticHues::kPartialTileFlag, 0x8000 | 7},
    };
    const StaticHues hues = WorldHues();
    CapturedLog log;
    for (const auto& c : cases) {
        EXPECT_EQ(hues.Resolve(c.field, c.tileFlags), c.resolved) << c.field << " " << c.tileFlags;
    }
    EXPECT_EQ(log.Text(), "");
}

TEST(StaticHues, IdsPastTheTableAreUnhuedWithOneWarningNamingTheFirst) {
    const StaticHues hues = WorldHues();
    CapturedLog log;
    EXPECT_EQ(hues.Resolve(49, 0), 0);
    EXPECT_EQ(hues.Resolve(0x8000 | 300, 0), 0);
    EXPECT_EQ(hues.Resolve(0x7FFF, StaticHues::kPartialTileFlag), 0);
    EXPECT_EQ(hues.Resolve(48, 0), 48);
    EXPECT_EQ(log.Lines(), 1) << log.Text();
    EXPECT_NE(log.Text().find("Warning"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("Hue 49 of a static is past the end of hues.mul (48 hues)"),
              std::string::npos)
        << log.Text();
}

TEST(StaticHues, RecolourTakesTheRampColourTheRedChannelNumbers) {
    StaticHues::Ramp ramp{};
    for (size_t c = 0; c < ramp.size(); ++c) {
        ramp[c] = static_cast<uint16_t>(0x1000 + c);
    }
    ramp[0] = 0;  // black
    const struct {
        uint16_t pixel;
        bool partial;
        uint16_t recoloured;
    } cases[] = {
        {5 << 10 | 9 << 5 | 1, false, 0x1005},
        {0x8000 | 5 << 10 | 9 << 5 | 1, false, 0x9005},      // bit 15 is kept
        {5 << 10 | 9 << 5 | 1, true, 5 << 10 | 9 << 5 | 1},  // not grey: kept
        {0x8000 | 7 << 10 | 7 << 5 | 7, true, 0x9007},
        {0x8000, true, 0x8000},  // black is grey; ramp colour 0 is black
        {0x8000 | 31 << 10, false, 0x8000 | 0x101F},
        {31 << 10 | 31 << 5 | 30, true, 31 << 10 | 31 << 5 | 30},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StaticHues::Recolour(c.pixel, ramp, c.partial), c.recoloured) << c.pixel;
    }
}

// Hue id k is hues.mul entry k - 1; its colours without bit 15.
TEST(StaticHues, RampsAreTheEntriesOfTheHueFile) {
    TempDir dir;
    std::vector<writer::Hue> table = {writer::RampHue(0x7C00), writer::ShadedHue(0x1234),
                                      writer::RampHue(0x03E0)};
    table[1].colors[3] = 0x8000 | 0x0421;
    writer::WriteHues(dir / "hues.mul", table);
    cHueLoader loader(dir / "hues.mul");
    const StaticHues hues = StaticHues::FromLoader(loader);
    ASSERT_EQ(hues.Count(), 8u);  // the group is padded with empty hues
    for (uint16_t id = 1; id <= 3; ++id) {
        for (size_t c = 0; c < 32; ++c) {
            EXPECT_EQ(hues.RampOf(id)[c], table[id - 1].colors[c] & 0x7FFF) << id << " " << c;
        }
    }
}

// A static image of grey, coloured, black and transparent pixels, kept as its runs or
// decoded, recoloured fully and partly: both draw as the image recoloured by the writer.
TEST(HuedArt, RunsAndSurfacesDrawAsTheArtRecolouredBeforeWriting) {
    const int w = 7, h = 5;
    std::vector<uint16_t> pixels(w * h);
    for (int i = 0; i < w * h; ++i) {
        const int v = (i * 5) % 32;
        pixels[i] = i % 6 == 5   ? 0                                            // transparent
                    : i % 3 == 0 ? static_cast<uint16_t>(v << 10 | v << 5 | v)  // grey
                    : i % 3 == 1 ? static_cast<uint16_t>(v << 10 | (31 - v) << 5 | 3)
                                 : 0x8000;  // opaque black
    }
    TempDir dir;
    writer::ArtWriter art;
    art.AddStatic(1, w, h, pixels);
    for (uint16_t hue : {uint16_t{12}, uint16_t{0x8000 | 30}}) {
        art.AddStatic(hue & 0xFF, w, h, RecolouredTiles::Recolour(pixels, hue));
    }
    art.Write(dir / "art.mul", dir / "artidx.mul");
    cArtLoader loader(dir / "art.mul", dir / "artidx.mul");
    const StaticHues hues = WorldHues();
    const SDL_Rect clip{0, 0, 12, 9};
    for (uint16_t hue : {uint16_t{12}, uint16_t{0x8000 | 30}}) {
        SCOPED_TRACE(hue);
        std::unique_ptr<Texture> expected(loader.LoadStaticArt(0x4000 + (hue & 0xFF)));
        const std::vector<uint8_t> want = DrawnBytes(DrawArtOf(*expected), 12, 9, 2, 3, clip);
        std::unique_ptr<Texture> runs(loader.ViewStaticArt(0x4001, nullptr));
        std::unique_ptr<Texture> surface(loader.LoadStaticArt(0x4001));
        ASSERT_TRUE(runs && runs->Runs() && surface && surface->surface);
        const bool partial = (hue & 0x8000) != 0;
        std::unique_ptr<Texture> huedSurface(
            MakeHuedArt(*surface, hues.RampOf(hue), partial, nullptr));
        // Without memory for a copy of the runs, the runs are decoded.
        std::unique_ptr<Texture> huedDecoded(
            MakeHuedArt(*runs, hues.RampOf(hue), partial, nullptr));
        EXPECT_EQ(DrawnBytes(DrawArtOf(*huedSurface), 12, 9, 2, 3, clip), want);
        EXPECT_EQ(DrawnBytes(DrawArtOf(*huedDecoded), 12, 9, 2, 3, clip), want);
        EXPECT_NE(DrawnBytes(DrawArtOf(*surface), 12, 9, 2, 3, clip), want);
    }
}

// Hued images of the store: each (image, hue) pair made once by whichever thread asks
// first, shared, kept as runs like the image itself, and held within the budget.
class HuedImageStore : public testing::Test {
protected:
    void SetUp() override {
        writer::ArtWriter art;
        for (int i = 0; i < kTiles; ++i) {
            std::vector<uint16_t> pixels(16 * 16, static_cast<uint16_t>(i * 0x421 + 1));
            pixels[5] = 0;
            art.AddStatic(i, 16, 16, pixels);
        }
        art.Write(dir / "art.mul", dir / "artidx.mul");
        loader = std::make_unique<cArtLoader>(dir / "art.mul", dir / "artidx.mul");
    }

    static const int kTiles = 30;
    TempDir dir;
    std::unique_ptr<cArtLoader> loader;
    const StaticHues hues = WorldHues();
};

TEST_F(HuedImageStore, EachPairIsMadeOnceAndShared) {
    ImageStore store(loader.get(), nullptr, ImageStore::kDefaultBudget, 4);
    store.SetHues(&hues);
    std::vector<std::vector<Texture*>> got(4);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) {
        threads.emplace_back([&, k] {
            store.RowBoundary(k);
            for (int n = 0; n < kTiles * 3; ++n) {
                const int i = k % 2 ? kTiles * 3 - 1 - n : n;
                got[k].push_back(
                    store.GetHued(0x4000 + i % kTiles, static_cast<uint16_t>(1 + i / kTiles)));
            }
            store.RowBoundary(k, true);
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (int k = 1; k < 4; ++k) {
        EXPECT_EQ(got[k].size(), got[0].size());
        for (size_t n = 0; n < got[0].size(); ++n) {
            EXPECT_EQ(got[k][k % 2 ? got[0].size() - 1 - n : n], got[0][n]);
        }
    }
    EXPECT_EQ(store.Decoded(), uint64_t{kTiles} * 4);  // the images and their three hues
    for (Texture* t : got[0]) {
        ASSERT_NE(t->Runs(), nullptr);  // a copy of the runs, recoloured
    }
    // Hue 0, or no hues: the image itself.
    Texture* plain = store.Get(ImageStore::Kind::StaticArt, 0x4003);
    EXPECT_EQ(store.GetHued(0x4003, 0), plain);
    store.SetHues(nullptr);
    EXPECT_EQ(store.GetHued(0x4003, 2), plain);
}

TEST_F(HuedImageStore, PairsAreHeldWithinTheBudgetAndMadeAgainAfterEviction) {
    const size_t budget = 16 * 1024;
    ImageStore store(loader.get(), nullptr, budget, 1);
    store.SetHues(&hues);
    std::vector<uint8_t> first;
    for (int round = 0; round < 2; ++round) {
        for (uint16_t hue = 1; hue <= 48; ++hue) {
            store.RowBoundary(0);
            Texture* t = store.GetHued(0x4007, hue);
            // Runs while the store's reservation has room, then a decoded surface.
            ASSERT_TRUE(t && (t->Runs() || t->surface));
            const std::vector<uint8_t> drawn =
                DrawnBytes(DrawArtOf(*t), 20, 20, 0, 0, SDL_Rect{0, 0, 20, 20});
            if (hue == 1 && round == 0) {
                first = drawn;
            } else if (hue == 1) {
                EXPECT_EQ(drawn, first);
            }
            EXPECT_LE(store.HeldBytes(), budget + 2048);
        }
    }
    EXPECT_GT(store.Decoded(), 49u);  // evicted images are made again
}

// The world generator's hued statics, and the same world written already recoloured.
class HuedWorld : public testing::Test {
protected:
    static void Generate(const std::string& dir, bool recoloured) {
        writer::WorldOptions o;
        o.outDir = dir;
        o.seed = 7;
        o.blockX = kArea.bx - 1;
        o.blockY = kArea.by - 1;
        o.blocksWide = kArea.wide + 2;
        o.blocksHigh = kArea.high + 2;
        o.recolouredHues = recoloured;
        writer::GenerateWorld(o);
    }

    // The image of `keys` in `dir` with `threads` drawing threads; the run must log nothing
    // but its progress, and `warning` when given.
    static std::vector<uint8_t> Render(const std::string& dir, const std::string& keys, int threads,
                                       const char* warning = nullptr) {
        std::ofstream(dir + "/config.xml")
            << "<CONFIG><UO><MINX>" << 8 * kArea.bx << "</MINX><MINY>" << 8 * kArea.by
            << "</MINY><MAXX>" << 8 * (kArea.bx + kArea.wide) - 1 << "</MAXX><MAXY>"
            << 8 * (kArea.by + kArea.high) - 1 << "</MAXY><MULPATH>.</MULPATH>"
            << "<OUTPUT>out.bmp</OUTPUT>" << keys << "</UO></CONFIG>";
        std::string out;
        const std::string command =
            "VARNEL_THREADS=" + std::to_string(threads) + " " + VARNEL_EXE + " --quiet 2>err.txt";
        EXPECT_EQ(RunIn(dir, command, &out), 0);
        const std::string log = ReadText(dir + "/err.txt");
        size_t warnings = 0;
        for (size_t at = log.find("Warning"); at != std::string::npos;
             at = log.find("Warning", at + 1)) {
            ++warnings;
        }
        EXPECT_EQ(warnings, warning ? 1u : 0u) << log;
        if (warning) {
            EXPECT_NE(log.find(warning), std::string::npos) << log;
        }
        EXPECT_EQ(log.find("Error"), std::string::npos) << log;
        return ReadAll(dir + "/out.bmp");
    }

    struct Area {
        int bx, by, wide, high;
    };
    static constexpr Area kArea{300, 120, 6, 6};
    TempDir plain, recoloured;
};

// Every kind of hued static is in the area: full and partial hues (by the record's bit 15
// and by the tile's flag), and ground-like statics.
TEST_F(HuedWorld, AreaHoldsEveryKindOfHuedStatic) {
    Generate(plain.path, false);
    UOMapLoader map((plain / "map0.mul").c_str(), (plain / "statics0.mul").c_str(),
                    (plain / "staidx0.mul").c_str(), 1);
    int statics = 0, hued = 0, partialBit = 0, partialTile = 0, groundLike = 0;
    for (int bx = kArea.bx; bx < kArea.bx + kArea.wide; ++bx) {
        for (int by = kArea.by; by < kArea.by + kArea.high; ++by) {
            int count = 0;
            std::unique_ptr<staticinfo[]> s(map.LoadStatics(bx, by, count));
            for (int i = 0; i < count; ++i) {
                ++statics;
                if (s[i].hue == 0) {
                    continue;
                }
                ++hued;
                partialBit += (s[i].hue & 0x8000) != 0;
                partialTile += writer::world::PartialHueTile(s[i].tileid);
                groundLike += s[i].tileid >= 0x1796 && s[i].tileid <= 0x17B2;
            }
        }
    }
    EXPECT_GT(hued, 0);
    EXPECT_GT(partialBit, 0);
    EXPECT_GT(partialTile, 0);
    EXPECT_GT(groundLike, 0);
    EXPECT_NEAR(static_cast<double>(hued) / statics, 1.0 / 6, 0.08) << hued << " of " << statics;
}

// The acceptance test of hues: HUES 1 draws what the recoloured world draws with HUES 0,
// in the picture and on the radar map, with one drawing thread and with two; HUES 0 draws
// the art's own colours.
TEST_F(HuedWorld, HuesDrawWhatArtRecolouredBeforehandDraws) {
    Generate(plain.path, false);
    Generate(recoloured.path, true);
    for (const char* style : {"isometric", "radar"}) {
        SCOPED_TRACE(style);
        const std::string keys = std::string("<STYLE>") + style + "</STYLE>";
        const std::vector<uint8_t> want = Render(recoloured.path, keys, 1);
        ASSERT_GT(want.size(), 54u);
        EXPECT_EQ(Render(plain.path, keys + "<HUES>1</HUES>", 1), want);
        EXPECT_EQ(Render(plain.path, keys + "<HUES>1</HUES>", 2), want);
        EXPECT_NE(Render(plain.path, keys + "<HUES>0</HUES>", 2), want);
    }
}

// A hues file too short for the statics' hues: they are drawn unhued, with one warning.
TEST_F(HuedWorld, HuesPastTheFileAreDrawnUnhuedWithOneWarning) {
    Generate(plain.path, false);
    std::filesystem::resize_file(plain / "hues.mul", 0);
    const char* warning = "past the end of hues.mul (0 hues)";
    for (const char* style : {"isometric", "radar"}) {
        SCOPED_TRACE(style);
        const std::string keys = std::string("<STYLE>") + style + "</STYLE>";
        const std::vector<uint8_t> unhued = Render(plain.path, keys, 2);
        EXPECT_EQ(Render(plain.path, keys + "<HUES>1</HUES>", 2, warning), unhued);
    }
}

}  // namespace
