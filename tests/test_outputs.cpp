// The image outputs other than BMP, run end to end: PNG images and web map folders hold
// the BMP's pixels; bad outputs fail cleanly and leave nothing half written.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "ImageFiles.h"
#include "TestUtil.h"
#include "output/PngSink.h"
#include "output/WebMapSink.h"
#include "writer/WorldGen.h"

namespace {

namespace fs = std::filesystem;

// Everything under a folder, as paths relative to it.
std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.insert(fs::relative(entry.path(), folder).string());
    }
    return names;
}

// A sample world of 6 x 5 blocks (about 2000 pixels a side at full detail), rendered by
// the program in a folder of its own.
class Outputs : public testing::Test {
protected:
    static void SetUpTestSuite() {
        world = new TempDir();
        writer::WorldOptions o;
        o.outDir = world->path;
        o.seed = 3;
        o.blockX = 299;
        o.blockY = 119;
        o.blocksWide = 8;
        o.blocksHigh = 7;
        writer::GenerateWorld(o);
    }
    static void TearDownTestSuite() {
        delete world;
        world = nullptr;
    }

    // Renders to `output` at `detail`; `prefix` goes before the command (limits).
    int Render(const std::string& output, int detail, std::string* out = nullptr,
               const std::string& prefix = "") {
        std::ofstream(dir / "config.xml")
            << "<CONFIG><UO>" << area << "<MULPATH>" << world->path << "</MULPATH><OUTPUT>"
            << output << "</OUTPUT>"
            << "<DETAIL>" << detail << "</DETAIL>" << keys << "</UO></CONFIG>";
        std::string printed;
        int status = RunIn(dir.path, prefix + std::string(VARNEL_EXE) + " 2>err.txt", &printed);
        if (out) {
            *out = printed;
        }
        return status;
    }
    std::string Log() const { return ReadText(dir / "err.txt"); }

    static TempDir* world;
    TempDir dir;
    std::string area = "<MINX>2400</MINX><MINY>960</MINY><MAXX>2447</MAXX><MAXY>999</MAXY>";
    std::string keys;  // more settings for Render
};

TempDir* Outputs::world = nullptr;

// The four lines of a run, the byte count of the second set aside.
std::string WithoutByteCount(const std::string& out) {
    return std::regex_replace(out, std::regex("\\) \\d+ bytes"), ") N bytes");
}

TEST_F(Outputs, PngHoldsTheBmpPixels) {
    for (int detail : {0, 1}) {
        std::string bmpOut, pngOut;
        ASSERT_EQ(Render("out.bmp", detail, &bmpOut), 0) << Log();
        ASSERT_EQ(Render("out.PNG", detail, &pngOut), 0) << Log();
        spng_ihdr header = {};
        RgbImage png = ReadPng(dir / "out.PNG", &header);
        RgbImage bmp = ReadBmp(dir / "out.bmp");
        ASSERT_GT(bmp.width, 0);
        EXPECT_TRUE(png == bmp) << "detail " << detail << ": " << png.width << "x" << png.height
                                << " against " << bmp.width << "x" << bmp.height;
        EXPECT_EQ(header.bit_depth, 8);
        EXPECT_EQ(header.color_type, SPNG_COLOR_TYPE_TRUECOLOR);
        EXPECT_EQ(header.interlace_method, SPNG_INTERLACE_NONE);
        EXPECT_EQ(WithoutByteCount(pngOut), WithoutByteCount(bmpOut));
        EXPECT_EQ(Listing(dir.path),
                  (std::set<std::string>{"config.xml", "err.txt", "out.PNG", "out.bmp"}));
    }
}

// Zoom (deepest - k) is the BMP at DETAIL + k: tiles put together, black where none was
// written, cut to the image's size.
TEST_F(Outputs, WebMapZoomsAreTheBmpAtEachDetail) {
    const int detail = 0;
    ASSERT_EQ(Render("map/", detail), 0) << Log();
    std::string json = ReadText(dir / "map/map.json");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(json, m, std::regex("\"zoom\": \\{\"min\": 0, \"max\": (\\d+)")));
    const int deepest = std::stoi(m[1]);
    ASSERT_GE(deepest, 3);
    int blackTiles = 0;
    for (int k = 0; k <= deepest; ++k) {
        ASSERT_EQ(Render("out.bmp", detail + k), 0) << Log();
        RgbImage bmp = ReadBmp(dir / "out.bmp");
        if (k == 0) {
            EXPECT_NE(json.find("\"image\": {\"width\": " + std::to_string(bmp.width) +
                                ", \"height\": " + std::to_string(bmp.height) + "}"),
                      std::string::npos)
                << json;
        }
        const int zoom = deepest - k;
        RgbImage assembled = bmp;
        std::fill(assembled.pixels.begin(), assembled.pixels.end(), 0);
        for (int ty = 0; 256 * ty < bmp.height; ++ty) {
            for (int tx = 0; 256 * tx < bmp.width; ++tx) {
                std::string name = "map/tiles/" + std::to_string(zoom) + "/" + std::to_string(tx) +
                                   "/" + std::to_string(ty) + ".png";
                if (!fs::exists(dir / name)) {
                    ++blackTiles;
                    continue;
                }
                RgbImage tile = ReadPng(dir / name);
                ASSERT_EQ(tile.width, 256) << name;
                ASSERT_EQ(tile.height, 256) << name;
                bool drawn = false;
                for (int y = 0; y < 256; ++y) {
                    for (int x = 0; x < 256; ++x) {
                        const uint8_t* p = tile.At(x, y);
                        int ix = 256 * tx + x, iy = 256 * ty + y;
                        drawn = drawn || p[0] || p[1] || p[2];
                        bool inside = ix < bmp.width && iy < bmp.height;
                        if (inside) {
                            std::copy(p, p + 3,
                                      &assembled.pixels[3 * (size_t(iy) * bmp.width + ix)]);
                        } else {
                            ASSERT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0) << name << " padding";
                        }
                    }
                }
                EXPECT_TRUE(drawn) << name << " is wholly black";
            }
        }
        EXPECT_TRUE(assembled == bmp) << "zoom " << zoom << " against detail " << detail + k;
    }
    EXPECT_GT(blackTiles, 0);  // the corners of the isometric area
    EXPECT_TRUE(fs::exists(dir / "map/index.html"));
    EXPECT_GT(fs::file_size(dir / "map/leaflet/leaflet.min.js"), 100000u);
    EXPECT_TRUE(fs::exists(dir / "map/leaflet/leaflet.css"));
}

// The pixel of an image at (x, y) as a tile pyramid's zoom `zoom` holds it (black where no
// tile was written).
std::array<uint8_t, 3> TilePixel(const std::string& map, int zoom, int x, int y) {
    std::string name = map + "/tiles/" + std::to_string(zoom) + "/" + std::to_string(x / 256) +
                       "/" + std::to_string(y / 256) + ".png";
    if (!fs::exists(name)) {
        return {0, 0, 0};
    }
    RgbImage tile = ReadPng(name);
    const uint8_t* p = tile.At(x % 256, y % 256);
    return {p[0], p[1], p[2]};
}

// map.json names its projection and the fields that place world cells on the image; the
// area 2400..2447 x 960..999 is blocks 300..305 x 120..124 either way. A radar map's pixel
// found from map.json for a cell is the radar image of the cells map.json says it covers.
TEST_F(Outputs, MapJsonPlacesTheWorldForEachProjection) {
    for (std::string file : {"map", "statics", "staidx"}) {
        if (!fs::exists(world->path + "/" + file + "1.mul")) {  // facet 1 as facet 0
            fs::create_symlink(file + "0.mul", world->path + "/" + file + "1.mul");
        }
    }
    const std::string blocks =
        "\"blocks\": {\"min\": {\"x\": 300, \"y\": 120}, \"max\": {\"x\": 305, \"y\": 124}}";
    const std::string cells =
        "\"cells\": {\"min\": {\"x\": 2400, \"y\": 960}, \"max\": {\"x\": 2447, \"y\": 999}}";
    const std::vector<std::string> isometricOnly = {"\"origin\"", "\"cellStep\""};
    const std::vector<std::string> radarOnly = {"\"firstCell\"", "\"cellsPerPixel\""};
    struct Case {
        std::string keys;
        int detail;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } const cases[] = {
        {"",
         1,
         {"\"projection\": \"isometric\"", "\"facet\": 0", "\"detail\": 1", blocks, cells,
          "\"cellStep\": 22"},
         radarOnly},
        {"<STYLE>radar</STYLE>",
         0,
         {"\"projection\": \"radar\"", "\"image\": {\"width\": 48, \"height\": 40}",
          "\"fullDetail\": {\"width\": 48, \"height\": 40}", blocks, cells,
          "\"firstCell\": {\"x\": 2400, \"y\": 960}", "\"cellsPerPixel\": 1"},
         isometricOnly},
        {"<STYLE>radar</STYLE><FACET>1</FACET>",
         2,
         {"\"projection\": \"radar\"", "\"facet\": 1", "\"detail\": 2",
          "\"image\": {\"width\": 12, \"height\": 10}",
          "\"fullDetail\": {\"width\": 48, \"height\": 40}", blocks, cells,
          "\"firstCell\": {\"x\": 2400, \"y\": 960}", "\"cellsPerPixel\": 4"},
         isometricOnly},
    };
    const std::string whole = area;
    for (const Case& c : cases) {
        keys = c.keys;
        area = whole;
        ASSERT_EQ(Render("map/", c.detail), 0) << c.keys << "\n" << Log();
        std::string json = ReadText(dir / "map/map.json");
        for (const std::string& field : c.present) {
            EXPECT_NE(json.find(field), std::string::npos) << c.keys << ": " << field << "\n"
                                                           << json;
        }
        for (const std::string& field : c.absent) {
            EXPECT_EQ(json.find(field), std::string::npos) << c.keys << ": " << field;
        }
        if (c.keys.find("radar") == std::string::npos) {
            continue;
        }
        std::vector<int> first = Captured(json, "\"firstCell\": \\{\"x\": (\\d+), \"y\": (\\d+)");
        std::vector<int> per = Captured(json, "\"cellsPerPixel\": (\\d+)");
        std::vector<int> deepest = Captured(json, "\"zoom\": \\{\"min\": 0, \"max\": (\\d+)");
        ASSERT_TRUE(first.size() == 2 && per.size() == 1 && deepest.size() == 1) << json;
        // Cells at the corners and inside; each one's pixel against a BMP of just the
        // cells that pixel covers.
        const std::pair<int, int> probes[] = {{2400, 960}, {2447, 999}, {2421, 977}};
        for (const auto& [x, y] : probes) {
            int px = (x - first[0]) / per[0], py = (y - first[1]) / per[0];
            std::array<uint8_t, 3> onMap = TilePixel(dir / "map", deepest[0], px, py);
            int cx = first[0] + px * per[0], cy = first[1] + py * per[0];
            area = "<MINX>" + std::to_string(cx) + "</MINX><MINY>" + std::to_string(cy) +
                   "</MINY><MAXX>" + std::to_string(cx + per[0] - 1) + "</MAXX><MAXY>" +
                   std::to_string(cy + per[0] - 1) + "</MAXY>";
            ASSERT_EQ(Render("cells.bmp", c.detail), 0) << Log();
            RgbImage cellsImage = ReadBmp(dir / "cells.bmp");
            ASSERT_EQ(cellsImage.width, 1);
            ASSERT_EQ(cellsImage.height, 1);
            const uint8_t* expected = cellsImage.At(0, 0);
            EXPECT_EQ(onMap, (std::array<uint8_t, 3>{expected[0], expected[1], expected[2]}))
                << c.keys << " cell " << x << "," << y << " at pixel " << px << "," << py;
        }
    }
}

// A folder holding a map of ours is replaced, with nothing of the old map left; an empty
// folder is used.
TEST_F(Outputs, AnEarlierMapOrAnEmptyFolderIsReplaced) {
    fs::create_directories(dir / "map/tiles/9/9");
    std::ofstream(dir / "map/tiles/9/9/9.png") << "old";
    std::ofstream(dir / "map/map.json") << "{\n  \"generator\": \"varnel\"\n}\n";
    fs::create_directory(dir / "empty");
    for (const char* output : {"map/", "empty//"}) {
        ASSERT_EQ(Render(output, 3), 0) << Log();
    }
    EXPECT_FALSE(fs::exists(dir / "map/tiles/9"));
    EXPECT_TRUE(fs::exists(dir / "map/tiles/0/0/0.png"));
    EXPECT_TRUE(fs::exists(dir / "empty/tiles/0/0/0.png"));
    for (const std::string& name : Listing(dir.path)) {
        EXPECT_NE(name[0], '.') << name;  // no temporary folder left
    }
}

// Bad outputs: a clear error naming the output, exit 1, nothing created or changed.
TEST_F(Outputs, BadOutputsFailWithoutLeavingAnything) {
    std::ofstream(dir / "file.txt") << "mine";
    fs::create_directory(dir / "mine");
    std::ofstream(dir / "mine/notes.txt") << "mine too";
    fs::create_symlink("/dev/full", dir / "full.png");  // a device is written in place
    // The limit on file size makes writes fail as on a full disk; its signal is ignored.
    const std::string full = "trap '' XFSZ; ulimit -f 64; ";
    struct Case {
        const char* output;
        const char* prefix;
        const char* error;
    } const cases[] = {
        {"file.txt/out.png", "", "Unable to open the output file file.txt/out.png"},
        {"/proc/out.png", "", "Unable to open the output file /proc/out.png"},
        {"full.png", "", "Unable to write the output file full.png"},
        {"out.png", full.c_str(), "Unable to write the output file out.png"},
        {"file.txt/map/", "", "Unable to create the output folder file.txt/map/"},
        {"/proc/map/", "", "Unable to create the output folder /proc/map/"},
        {"mine/", "", "The output folder mine/ holds files but no Varnel web map (map.json)"},
        {"file.txt/", "", "The output file.txt/ exists and is not a folder"},
        {"map/", full.c_str(), "Unable to write the output file map/"},
    };
    const std::set<std::string> before = Listing(dir.path);
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(Render(c.output, 0, &out, c.prefix), 1) << c.output;
        EXPECT_NE(Log().find(c.error), std::string::npos) << c.output << "\n" << Log();
        std::set<std::string> after = Listing(dir.path);
        after.erase("config.xml");
        after.erase("err.txt");
        EXPECT_EQ(after, before) << c.output;
        EXPECT_EQ(ReadText(dir / "mine/notes.txt"), "mine too");
    }
}

// What an interrupted run leaves: nothing under the name, no temporary file or folder.
TEST(OutputSinks, AbortLeavesNothing) {
    TempDir dir;
    MapDescription map;
    std::vector<uint8_t> rows(3 * 600 * 10, 77);
    PngSink png(dir / "out.png");
    WebMapSink web(dir / "map/", map);
    for (ImageSink* sink : std::vector<ImageSink*>{&png, &web}) {
        ASSERT_TRUE(sink->Begin(600, 300));
        for (int k = 0; k < 26; ++k) {  // past the first row of tiles
            ASSERT_TRUE(sink->Rows(rows.data(), 3 * 600, 10, false));
        }
        EXPECT_FALSE(fs::is_empty(dir.path));
        EXPECT_TRUE(sink->Abort()) << sink->Path();
        EXPECT_TRUE(fs::is_empty(dir.path)) << sink->Path();
    }
}

TEST(WebMap, DeepestZoomFitsTheImageInOneTileAtZoomZero) {
    struct Case {
        int w, h, zoom;
    } const cases[] = {{1, 1, 0},   {256, 256, 0},   {257, 10, 1},     {513, 100, 1},
                       {514, 1, 2}, {3520, 3428, 4}, {56320, 56391, 8}};
    for (const Case& c : cases) {
        EXPECT_EQ(DeepestZoom(c.w, c.h), c.zoom) << c.w << "x" << c.h;
    }
}

}  // namespace
