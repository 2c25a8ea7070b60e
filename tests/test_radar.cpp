// The flat radar map: radar colours, which static shows on a cell, the area's and the
// map's edges, altitude shading, the passes of the image and the settings that choose it.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>

#include "CapturedLog.h"
#include "ImageFiles.h"
#include "RowsKept.h"
#include "TestUtil.h"
#include "base/RunOptions.h"
#include "batch/RadarPasses.h"
#include "loaders/ArtLoader.h"
#include "loaders/LocalMapPatches.h"
#include "loaders/RadarColLoader.h"
#include "loaders/UOMap.h"
#include "output/BitmapOutput.h"
#include "output/BmpSink.h"
#include "renderer/draw/RadarMap.h"
#include "writer/ArtWriter.h"
#include "writer/MapWriter.h"
#include "writer/RadarColWriter.h"

namespace {

struct Rgb5 {
    int r, g, b;  // 5-bit channels
};

uint16_t Pack(Rgb5 c) {
    return static_cast<uint16_t>(c.r << 10 | c.g << 5 | c.b);
}

// The 8-bit pixel a 5-5-5 colour becomes.
std::array<uint8_t, 3> Pixel(Rgb5 c) {
    return {static_cast<uint8_t>(c.r << 3), static_cast<uint8_t>(c.g << 3),
            static_cast<uint8_t>(c.b << 3)};
}

std::array<uint8_t, 3> PixelAt(const std::vector<uint8_t>& rgb, size_t pitch, int x, int y) {
    const uint8_t* p = rgb.data() + static_cast<size_t>(y) * pitch + 3 * static_cast<size_t>(x);
    return {p[0], p[1], p[2]};
}

// Tiles of the small worlds below and their radar colours.
const uint16_t kGrass = 3, kRock = 4;
const uint16_t kA = 0x10, kB = 0x11, kC = 0x12;
const uint16_t kNoArt = 0x13;      // a radar colour but no art image
const uint16_t kPastFile = 0x200;  // art, but its radar entry lies past the end of the file
const Rgb5 kGrassColor{2, 20, 3}, kRockColor{15, 15, 14}, kVoidColor{1, 2, 3};
const Rgb5 kAColor{31, 0, 0}, kBColor{0, 31, 0}, kCColor{0, 0, 31}, kNoArtColor{31, 31, 0};
const Rgb5 kBlack{0, 0, 0};
// Radar entries up to static tile 0x1FF: tile kPastFile has none.
const uint32_t kShortFileEntries = 0x4000 + 0x200;

// A small world written with the writer library: map files, art and radar colours, read
// back by the real readers and drawn by the radar map.
class RadarWorld {
public:
    RadarWorld() {
        colors.SetLand(0, Pack(kVoidColor));
        colors.SetLand(kGrass, Pack(kGrassColor));
        colors.SetLand(kRock, static_cast<uint16_t>(0x8000 | Pack(kRockColor)));  // bit 15 set
        const std::pair<uint16_t, Rgb5> statics[] = {
            {kA, kAColor}, {kB, kBColor}, {kC, kCColor}, {kNoArt, kNoArtColor}};
        for (const auto& [tile, color] : statics) {
            colors.SetStatic(tile, Pack(color));
            if (tile != kNoArt) {
                art.AddStatic(tile, 2, 3, std::vector<uint16_t>(6, Pack(color)));
            }
        }
        art.AddStatic(kPastFile, 2, 3, std::vector<uint16_t>(6, 0x7FFF));
    }

    void Load(uint32_t radarEntries = writer::RadarColWriter::kAllEntries) {
        map.Write(dir / "map0.mul", dir / "statics0.mul", dir / "staidx0.mul");
        art.Write(dir / "art.mul", dir / "artidx.mul", 0x10000);
        colors.Write(dir / "radarcol.mul");
        std::filesystem::resize_file(dir / "radarcol.mul", 2 * radarEntries);
        source = std::make_unique<UOMapLoader>((dir / "map0.mul").c_str(),
                                               (dir / "statics0.mul").c_str(),
                                               (dir / "staidx0.mul").c_str(), 1);
        radarcol = std::make_unique<cRadarColLoader>(dir / "radarcol.mul");
        artLoader = std::make_unique<cArtLoader>(dir / "art.mul", dir / "artidx.mul");
    }

    // The cells (x0, y0) .. (x0 + w - 1, y0 + h - 1) as RGB rows of 3 w bytes.
    std::vector<uint8_t> Draw(int x0, int y0, int w, int h, bool shade = false) {
        std::vector<uint8_t> rgb(3 * static_cast<size_t>(w) * h, 0xAB);
        RadarMap radar(*source, *radarcol, artLoader.get(), shade);
        radar.Draw(x0, y0, w, h, rgb.data(), 3 * static_cast<size_t>(w));
        return rgb;
    }
    std::array<uint8_t, 3> Cell(int x, int y, bool shade = false) {
        return PixelAt(Draw(x, y, 1, 1, shade), 3, 0, 0);
    }

    TempDir dir;
    writer::MapWriter map;
    writer::ArtWriter art;
    writer::RadarColWriter colors;
    std::unique_ptr<UOMapLoader> source;
    std::unique_ptr<cRadarColLoader> radarcol;
    std::unique_ptr<cArtLoader> artLoader;
};

struct Placed {
    int8_t z;
    uint16_t tile;
};

struct CellCase {
    const char* name;
    uint16_t land;
    int8_t landZ;
    std::vector<Placed> statics;  // in file order
    Rgb5 expected;
};

void PrintTo(const CellCase& c, std::ostream* os) {
    *os << c.name;
}

const CellCase kCellCases[] = {
    {"LandOnly", kGrass, 0, {}, kGrassColor},
    {"LandColourIgnoresBit15", kRock, 0, {}, kRockColor},
    {"StaticAtTheLandsZ", kGrass, 7, {{7, kA}}, kAColor},
    {"HighestStaticWins", kGrass, 0, {{10, kA}, {30, kB}, {20, kC}}, kBColor},
    {"OfTwoAtOneZTheLaterWins", kGrass, 0, {{5, kA}, {5, kB}}, kBColor},
    {"OfTwoAtOneZTheLaterWinsInEitherOrder", kGrass, 0, {{5, kB}, {5, kA}}, kAColor},
    {"StaticBelowTheLandIsHidden", kGrass, 10, {{9, kA}}, kGrassColor},
    {"BelowTheLandDoesNotCountAsHighest", kGrass, 10, {{-40, kB}, {12, kA}}, kAColor},
    {"NegativeAltitudes", kGrass, -20, {{-10, kA}, {-30, kB}}, kAColor},
    {"StaticWithoutArtIsSkipped", kGrass, 0, {{5, kA}, {40, kNoArt}}, kAColor},
    {"OnlyAStaticWithoutArt", kGrass, 0, {{5, kNoArt}}, kGrassColor},
    {"RadarEntryPastTheFileIsBlack", kGrass, 0, {{5, kPastFile}}, kBlack},
};

class RadarCell : public ::testing::TestWithParam<CellCase> {};

// Each case on its own cell of block (1, 1), beside a neighbour cell that keeps its land.
TEST_P(RadarCell, ShowsTheTopStaticOrTheLand) {
    const CellCase& c = GetParam();
    RadarWorld world;
    world.map.FillBlock(1, 1, kRock, 0);
    world.map.SetCell(13, 10, c.land, c.landZ);
    for (const Placed& s : c.statics) {
        world.map.AddStatic(13, 10, s.z, s.tile);
    }
    world.Load(kShortFileEntries);
    std::vector<uint8_t> rgb = world.Draw(12, 10, 2, 1);
    EXPECT_EQ(PixelAt(rgb, 6, 1, 0), Pixel(c.expected));
    EXPECT_EQ(PixelAt(rgb, 6, 0, 0), Pixel(kRockColor));
}

INSTANTIATE_TEST_SUITE_P(Radar, RadarCell, ::testing::ValuesIn(kCellCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Statics come from the map source with its patches merged: a removed file static no
// longer shows, an added one does.
TEST(RadarMap, PatchedStaticsShowAsTheMapSourceGivesThem) {
    RadarWorld world;
    world.map.FillBlock(0, 0, kGrass, 0);
    world.map.AddStatic(2, 2, 20, kA);
    world.map.AddStatic(3, 3, 20, kA);
    world.Load();
    world.source->SetPatches(new LocalMapPatches());
    world.source->DelObject(0, 0, 0);
    world.source->AddObject(3, 3, 30, kB);
    EXPECT_EQ(world.Cell(2, 2), Pixel(kGrassColor));
    EXPECT_EQ(world.Cell(3, 3), Pixel(kBColor));
}

// A damaged record whose cell lies outside its block shows nowhere.
TEST(RadarMap, RecordsOutsideTheirBlockAreLeftOut) {
    RadarWorld world;
    world.map.FillBlock(1, 1, kGrass, 0);
    world.map.FillBlock(2, 1, kGrass, 0);
    const uint8_t record[] = {kA, 0, 9, 1, 20, 0, 0};  // tile kA at cell (9, 1), z 20
    uint32_t at = world.map.AddStaticsBytes(std::vector<uint8_t>(record, record + 7));
    world.map.SetRawIndexEntry(1, 1, static_cast<int32_t>(at), 7);
    world.Load();
    std::vector<uint8_t> rgb = world.Draw(8, 8, 16, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            ASSERT_EQ(PixelAt(rgb, 48, x, y), Pixel(kGrassColor)) << x << "," << y;
        }
    }
}

// Land tile of cell (x, y) in the edge worlds: one of 64 tiles, each with its own colour.
uint16_t EdgeTile(int x, int y) {
    return static_cast<uint16_t>(0x100 + (x & 7) + 8 * (y & 7));
}
Rgb5 EdgeColor(int x, int y) {
    return Rgb5{x & 7, y & 7, 31};
}

struct EdgeCase {
    const char* name;
    int x0, y0, w, h;  // the area drawn
};

void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << c.name;
}

// Cells outside the 6144 x 4096 map read as land tile 0.
const EdgeCase kEdgeCases[] = {
    {"OneCell", 9, 9, 1, 1},
    {"AreaNotOnBlockEdges", 5, 6, 12, 11},
    {"AreaOfWholeBlocks", 8, 16, 16, 8},
    {"LeftAndTopEdgesOfTheMap", -3, -5, 9, 11},
    {"RightAndBottomEdgesOfTheMap", 6140, 4090, 9, 10},
    {"WiderThanTheMap", -2, 100, 6148, 2},
};

class RadarArea : public ::testing::TestWithParam<EdgeCase> {};

// Every pixel of the area is its own cell, x east and y south, and nothing outside the
// area is written.
TEST_P(RadarArea, OnePixelPerCellOfTheArea) {
    const EdgeCase& c = GetParam();
    RadarWorld world;
    auto inMap = [](int x, int y) { return x >= 0 && y >= 0 && x < 6144 && y < 4096; };
    for (int y = c.y0; y < c.y0 + c.h; ++y) {
        for (int x = c.x0; x < c.x0 + c.w; ++x) {
            if (inMap(x, y)) {
                world.map.SetCell(x, y, EdgeTile(x, y), 0);
            }
        }
    }
    for (int i = 0; i < 64; ++i) {
        world.colors.SetLand(EdgeTile(i & 7, i >> 3), Pack(EdgeColor(i & 7, i >> 3)));
    }
    world.Load();
    size_t pitch = 3 * static_cast<size_t>(c.w) + 6;  // a guard pixel on each side
    std::vector<uint8_t> rgb(pitch * static_cast<size_t>(c.h + 2), 0xAB);
    RadarMap radar(*world.source, *world.radarcol, world.artLoader.get(), false);
    radar.Draw(c.x0, c.y0, c.w, c.h, rgb.data() + pitch + 3, pitch);
    const std::array<uint8_t, 3> guard = {0xAB, 0xAB, 0xAB};
    for (int py = 0; py < c.h + 2; ++py) {
        for (int px = 0; px < c.w + 2; ++px) {
            int x = c.x0 + px - 1, y = c.y0 + py - 1;
            bool inArea = px > 0 && py > 0 && px <= c.w && py <= c.h;
            auto want = !inArea ? guard : Pixel(inMap(x, y) ? EdgeColor(x, y) : kVoidColor);
            ASSERT_EQ(PixelAt(rgb, pitch, px, py), want) << "cell " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Radar, RadarArea, ::testing::ValuesIn(kEdgeCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(RadarShade, ChannelScalesBy128PlusAltitudeOver128) {
    struct {
        int c, z, expected;
    } const cases[] = {{100, 0, 100},  {100, 64, 150}, {100, -64, 50}, {200, 127, 255},
                       {248, -128, 0}, {8, 1, 8},      {255, -1, 253}, {0, 127, 0},
                       {160, 20, 185}, {160, -5, 153}};
    for (const auto& c : cases) {
        EXPECT_EQ(ShadeChannel(static_cast<uint8_t>(c.c), c.z), c.expected)
            << c.c << " at z " << c.z;
    }
}

// The land's altitude shades the cell, also where a static shows.
TEST(RadarShade, CellsAreShadedByTheirLandAltitude) {
    RadarWorld world;
    world.map.SetCell(1, 1, kRock, 64);
    world.map.SetCell(2, 1, kRock, -64);
    world.map.AddStatic(2, 1, 100, kC);
    world.Load();
    EXPECT_EQ(world.Cell(1, 1, true), (std::array<uint8_t, 3>{180, 180, 168}));
    EXPECT_EQ(world.Cell(2, 1, true), (std::array<uint8_t, 3>{0, 0, 124}));
    EXPECT_EQ(world.Cell(1, 1, false), Pixel(kRockColor));
}

TEST(RadarColLoader, EntriesForLandAndStaticTiles) {
    TempDir dir;
    writer::RadarColWriter w;
    w.SetLand(0, 0x0001);
    w.SetLand(0x3FFF, 0x7C00);
    w.SetStatic(0, 0x03E0);
    w.SetStatic(0xFFFF, 0xFFFF);
    w.Write(dir / "radarcol.mul");
    cRadarColLoader c(dir / "radarcol.mul");
    EXPECT_TRUE(c.IsOpen());
    EXPECT_EQ(c.GetLandColor(0), 0x0001);
    EXPECT_EQ(c.GetLandColor(0x3FFF), 0x7C00);
    EXPECT_EQ(c.GetLandColor(0x4000), 0);  // not a land tile
    EXPECT_EQ(c.GetStaticColor(0), 0x03E0);
    EXPECT_EQ(c.GetStaticColor(0xFFFF), 0xFFFF);
    EXPECT_EQ(c.GetStaticColor(0x10000), 0);
}

// A file cut short: ids whose entry it does not hold whole are black.
TEST(RadarColLoader, ShortFileGivesBlackPastItsEnd) {
    TempDir dir;
    writer::RadarColWriter w;
    for (uint32_t id = 0; id < 4; ++id) {
        w.SetLand(id, 0x1111);
    }
    std::vector<uint8_t> bytes = w.Bytes();
    bytes.pop_back();  // entry 3 is cut in half
    std::ofstream(dir / "radarcol.mul", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    cRadarColLoader c(dir / "radarcol.mul");
    EXPECT_EQ(c.GetLandColor(2), 0x1111);
    EXPECT_EQ(c.GetLandColor(3), 0);
    EXPECT_EQ(c.GetLandColor(4), 0);
    EXPECT_EQ(c.GetStaticColor(0), 0);
}

// RenderRadarPasses at DETAIL 1 over two pass columns: each output pixel is the 2 x 2
// average of its cells, rows bottom-up in the file.
TEST(RadarPasses, ReducedPassesLandAtTheirPlaceInTheFile) {
    RadarWorld world;
    const int minx = 8, miny = 8, w = 1100, h = 6;
    for (int y = miny; y < miny + h; ++y) {
        for (int x = minx; x < minx + w; ++x) {
            world.map.SetCell(x, y, (x + y) % 2 ? kGrass : kRock, 0);
        }
    }
    world.map.SetCell(minx + 1024, miny, kGrass, 0);  // first cell of the second pass
    world.Load();
    PassGeometry g = ComputeGeometry(w, h, 1);
    BmpSink out(world.dir / "radar.bmp");
    ASSERT_TRUE(out.Begin(g.width, g.height));
    RadarMap radar(*world.source, *world.radarcol, world.artLoader.get(), false);
    testing::internal::CaptureStdout();
    EXPECT_EQ(RenderRadarPasses(g, radar, minx, miny, out), PassesResult::Written);
    std::string progress = testing::internal::GetCapturedStdout();
    EXPECT_NE(progress.find("\nRendering 2 blocks ...0...1...done\n"), std::string::npos)
        << progress;
    ASSERT_TRUE(out.Finish());
    std::vector<uint8_t> bmp = ReadAll(world.dir / "radar.bmp");
    ASSERT_EQ(bmp.size(), 54 + g.dataSize);
    auto fileRgb = [&](int x, int y) {
        const uint8_t* p =
            bmp.data() + 54 + g.stride * static_cast<size_t>(g.height - 1 - y) + 3 * x;
        return std::array<uint8_t, 3>{p[2], p[1], p[0]};
    };
    // Two grass and two rock cells: (16 + 120) / 2 = 68, (160 + 120) / 2 = 140, ...
    auto mixed = [](Rgb5 a, Rgb5 b) {
        return std::array<uint8_t, 3>{static_cast<uint8_t>(((a.r + b.r) << 3) / 2),
                                      static_cast<uint8_t>(((a.g + b.g) << 3) / 2),
                                      static_cast<uint8_t>(((a.b + b.b) << 3) / 2)};
    };
    const auto half = mixed(kGrassColor, kRockColor);
    EXPECT_EQ(fileRgb(0, 0), half);
    EXPECT_EQ(fileRgb(511, 2), half);
    EXPECT_EQ(fileRgb(549, 2), half);
    // Three grass cells and one rock: (3 x 16 + 120) / 4 = 42, ...
    const std::array<uint8_t, 3> threeGrass = {
        static_cast<uint8_t>((3 * (kGrassColor.r << 3) + (kRockColor.r << 3)) / 4),
        static_cast<uint8_t>((3 * (kGrassColor.g << 3) + (kRockColor.g << 3)) / 4),
        static_cast<uint8_t>((3 * (kGrassColor.b << 3) + (kRockColor.b << 3)) / 4)};
    EXPECT_EQ(fileRgb(512, 0), threeGrass);
}

// Only the selected pass rows are drawn and handed over, each the whole map's rows, and the
// counters count their passes.
TEST(RadarPasses, SelectedPassRowsAreTheWholeMapsRows) {
    RadarWorld world;
    const int minx = 8, miny = 8, w = 20, h = 30;
    for (int y = miny; y < miny + h; ++y) {
        for (int x = minx; x < minx + w; ++x) {
            world.map.SetCell(x, y, (x * y) % 3 ? kGrass : kRock, 0);
        }
    }
    world.Load();
    const PassGeometry g = ComputeGeometry(w, h, 0, 8);  // pass rows of 8, 8, 8 and 6 cells
    ASSERT_EQ(g.passRowCount, 4);
    RadarMap radar(*world.source, *world.radarcol, world.artLoader.get(), false);
    RowsKept whole, part;
    ASSERT_EQ(RenderRadarPasses(g, radar, minx, miny, whole, PassReport{false, nullptr}),
              PassesResult::Written);
    testing::internal::CaptureStdout();
    EXPECT_EQ(RenderRadarPasses(g, radar, minx, miny, part, PassReport(), nullptr,
                                PassRowSelection{{0, 1, 0, 1}}),
              PassesResult::Written);
    const std::string progress = testing::internal::GetCapturedStdout();
    EXPECT_NE(progress.find("\nRendering 6 blocks ...0...1...2...3...4...5...done\n"),
              std::string::npos)
        << progress;
    const size_t row = 3 * w;
    std::vector<uint8_t> expected(whole.kept.begin() + 8 * row, whole.kept.begin() + 16 * row);
    expected.insert(expected.end(), whole.kept.begin() + 24 * row, whole.kept.end());
    EXPECT_TRUE(part.kept == expected);
}

struct OptionsCase {
    const char* keys;
    RunOptions::Style style;
    bool shade;
    const char* warning;  // empty: none
};

TEST(RadarOptions, StyleAndShadeKeys) {
    using S = RunOptions::Style;
    const OptionsCase cases[] = {
        {"", S::Isometric, false, ""},
        {"<STYLE>radar</STYLE><RADARSHADE>1</RADARSHADE>", S::Radar, true, ""},
        {"<STYLE> Radar </STYLE><RADARSHADE>0</RADARSHADE>", S::Radar, false, ""},
        {"<STYLE>isometric</STYLE>", S::Isometric, false, ""},
        {"<STYLE>flat</STYLE>", S::Isometric, false,
         "STYLE \"flat\" is not a valid value; using isometric"},
        {"<STYLE>radar</STYLE><RADARSHADE>yes</RADARSHADE>", S::Radar, false,
         "RADARSHADE \"yes\" is not a valid value; using 0"},
    };
    for (const OptionsCase& c : cases) {
        CapturedLog log;
        std::ofstream(log.dir / "config.xml") << "<CONFIG><UO>" << c.keys << "</UO></CONFIG>";
        RunOptions o = ReadRunOptions(log.dir / "config.xml");
        EXPECT_EQ(o.style, c.style) << c.keys;
        EXPECT_EQ(o.radarShade, c.shade) << c.keys;
        std::string text = log.Text();
        if (*c.warning) {
            EXPECT_NE(text.find(std::string("Warning ") + "("), std::string::npos) << text;
            EXPECT_NE(text.find(c.warning), std::string::npos) << text;
        } else {
            EXPECT_EQ(text, "") << c.keys;
        }
    }
}

// Runs the real program in the world's folder with STYLE radar and further UO keys.
int RunRadar(const RadarWorld& world, const std::string& keys, std::string* out) {
    std::ofstream(world.dir / "config.xml")
        << "<CONFIG><UO><MULPATH>.</MULPATH><STYLE>radar</STYLE>" << keys << "</UO></CONFIG>";
    return RunIn(world.dir.path, std::string(VARNEL_EXE) + " 2>err.txt", out);
}

std::string Area(int minx, int miny, int maxx, int maxy) {
    return "<MINX>" + std::to_string(minx) + "</MINX><MINY>" + std::to_string(miny) +
           "</MINY><MAXX>" + std::to_string(maxx) + "</MAXX><MAXY>" + std::to_string(maxy) +
           "</MAXY>";
}

// The real program with STYLE radar: the four progress lines, one pass per 1024 x 1024
// cells, and the cells' colours in a bottom-up BMP of exactly the area.
TEST(RadarRun, VarnelWritesTheRadarImageOfTheArea) {
    RadarWorld world;
    const int minx = 4, miny = 3, maxx = 1100, maxy = 12;
    world.map.FillBlock(1, 1, kGrass, 0);
    world.map.AddStatic(9, 9, 0, kA);
    world.map.SetCell(minx + 1024, miny, kRock, 0);  // first cell of the second pass
    world.Load();
    std::string out;
    int status = RunRadar(world, Area(minx, miny, maxx, maxy) + "<OUTPUT>radar.bmp</OUTPUT>", &out);
    ASSERT_EQ(status, 0) << ReadText(world.dir / "err.txt");
    EXPECT_EQ(out,
              "Bitmap Size: 1097 10\n"
              "Creating Bitmap (1097/10) 32920 bytes....\n"
              "Rendering Area (4/3) to (1100/12)\n"
              "Rendering 2 blocks ...0...1...done\n");
    std::vector<uint8_t> bmp = ReadAll(world.dir / "radar.bmp");
    ASSERT_EQ(bmp.size(), 54u + 32920u);
    const size_t stride = 3292;
    auto cell = [&](int x, int y) {
        const uint8_t* p = bmp.data() + 54 + stride * (maxy - y) + 3 * (x - minx);
        return std::array<uint8_t, 3>{p[2], p[1], p[0]};
    };
    EXPECT_EQ(cell(minx, miny), Pixel(kVoidColor));
    EXPECT_EQ(cell(8, 8), Pixel(kGrassColor));
    EXPECT_EQ(cell(15, 12), Pixel(kGrassColor));
    EXPECT_EQ(cell(9, 9), Pixel(kAColor));
    EXPECT_EQ(cell(minx + 1023, miny), Pixel(kVoidColor));
    EXPECT_EQ(cell(minx + 1024, miny), Pixel(kRockColor));
    EXPECT_EQ(cell(maxx, maxy), Pixel(kVoidColor));
}

// The radar map written as a PNG through the flags (--style radar, --quiet) holds the
// pixels of the radar BMP that STYLE radar writes, at full and at reduced detail.
TEST(RadarRun, PngByFlagsHoldsThePixelsOfTheBmp) {
    RadarWorld world;
    world.map.FillBlock(1, 1, kGrass, 0);
    world.map.SetCell(20, 5, kRock, 0);
    world.map.AddStatic(9, 9, 0, kA);
    world.Load();
    const std::string area = Area(2, 1, 30, 14);
    for (int detail : {0, 1}) {
        SCOPED_TRACE(detail);
        const std::string keys = area + "<DETAIL>" + std::to_string(detail) + "</DETAIL>";
        std::string out;
        ASSERT_EQ(RunRadar(world, keys + "<OUTPUT>radar.bmp</OUTPUT>", &out), 0)
            << ReadText(world.dir / "err.txt");
        std::ofstream(world.dir / "config.xml")
            << "<CONFIG><UO><MULPATH>.</MULPATH>" << keys << "</UO></CONFIG>";
        out.clear();
        ASSERT_EQ(
            RunIn(world.dir.path,
                  std::string(VARNEL_EXE) + " --style radar --quiet --output radar.png 2>err.txt",
                  &out),
            0)
            << ReadText(world.dir / "err.txt");
        EXPECT_EQ(out, "");
        RgbImage bmp = ReadBmp(world.dir / "radar.bmp");
        EXPECT_EQ(bmp.width, 29 >> detail);
        EXPECT_EQ(bmp.height, 14 >> detail);
        EXPECT_TRUE(ReadPng(world.dir / "radar.png") == bmp);
    }
}

// RADARSHADE reaches the run: grass at altitude 64 is half as bright again.
TEST(RadarRun, ShadeSettingShadesTheImage) {
    RadarWorld world;
    world.map.SetCell(9, 9, kGrass, 64);
    world.Load();
    std::string out;
    ASSERT_EQ(RunRadar(world, Area(9, 9, 9, 9) + "<RADARSHADE>1</RADARSHADE>", &out), 0)
        << ReadText(world.dir / "err.txt");
    std::vector<uint8_t> bmp = ReadAll(world.dir / "output.bmp");
    ASSERT_EQ(bmp.size(), 54u + 4u);
    EXPECT_EQ((std::array<uint8_t, 3>{bmp[56], bmp[55], bmp[54]}),
              (std::array<uint8_t, 3>{24, 240, 36}));
}

// Without radarcol.mul there is nothing to draw the map with: no image, exit status 1.
TEST(RadarRun, MissingRadarColoursFailBeforeWritingAnImage) {
    RadarWorld world;
    world.Load();
    std::filesystem::remove(world.dir / "radarcol.mul");
    std::string out;
    EXPECT_EQ(RunRadar(world, "", &out), 1);
    EXPECT_NE(ReadText(world.dir / "err.txt")
                  .find("Cannot draw a radar map without the radar colour file " + world.dir.path +
                        "/radarcol.mul"),
              std::string::npos)
        << ReadText(world.dir / "err.txt");
    EXPECT_FALSE(std::filesystem::exists(world.dir / "output.bmp"));
}

}  // namespace
