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
#include "SampleWorld.h"
#include "TestUtil.h"
#include "WorldTestUtil.h"
#include "output/BmpSink.h"
#include "output/PngSink.h"
#include "output/WebMapSink.h"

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

std::string TileName(const std::string& map, int zoom, int x, int y, const char* extension) {
    return map + "/tiles/" + std::to_string(zoom) + "/" + std::to_string(x) + "/" +
           std::to_string(y) + extension;
}

// A sample world of 6 x 5 blocks (about 2000 pixels a side at full detail), rendered by
// the program in a folder of its own.
class Outputs : public testing::Test {
protected:
    static void SetUpTestSuite() { world = MakeSmallWorld(); }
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
        int status =
            RunIn(dir.path, prefix + std::string(VARNEL_EXE) + flags + " 2>err.txt", &printed);
        if (out) {
            *out = printed;
        }
        return status;
    }
    std::string Log() const { return ReadText(dir / "err.txt"); }

    static TempDir* world;
    TempDir dir;
    std::string area = "<MINX>2400</MINX><MINY>960</MINY><MAXX>2447</MAXX><MAXY>999</MAXY>";
    std::string keys;   // more settings for Render
    std::string flags;  // flags for Render, each after a blank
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
// written, cut to the image's size. PNG tiles, and lossless WebP ones (asked for by the key
// and by the flag) decoded by libwebp, hold exactly the same pixels.
TEST_F(Outputs, WebMapZoomsAreTheBmpAtEachDetail) {
    const int detail = 0;
    const struct {
        const char* folder;
        const char* keys;
        const char* flags;
        const char* extension;
    } maps[] = {{"map", "", "", ".png"},
                {"webp", "<TILEFORMAT>WebP</TILEFORMAT>", "", ".webp"},
                {"flag", "<TILEFORMAT>png</TILEFORMAT>", " --tile-format webp", ".webp"}};
    for (const auto& m : maps) {
        keys = m.keys;
        flags = m.flags;
        ASSERT_EQ(Render(std::string(m.folder) + "/", detail), 0) << Log();
        EXPECT_EQ(Log().find("Warning"), std::string::npos) << Log();
    }
    keys.clear();
    flags.clear();
    std::string json = ReadText(dir / "map/map.json");
    EXPECT_EQ(json.find("tileFormat"), std::string::npos) << json;
    EXPECT_NE(json.find("\"tiles\": \"tiles/{z}/{x}/{y}.png\""), std::string::npos) << json;
    for (const char* webp : {"webp", "flag"}) {
        std::string webpJson = ReadText(dir / (std::string(webp) + "/map.json"));
        EXPECT_NE(webpJson.find("  \"tileFormat\": \"webp\",\n  \"tileQuality\": 100,\n  "
                                "\"tiles\": \"tiles/{z}/{x}/{y}.webp\"\n"),
                  std::string::npos)
            << webpJson;
        EXPECT_NE(
            ReadText(dir / (std::string(webp) + "/index.html")).find("tiles/{z}/{x}/{y}.webp"),
            std::string::npos);
    }
    std::smatch zoomMatch;
    ASSERT_TRUE(
        std::regex_search(json, zoomMatch, std::regex("\"zoom\": \\{\"min\": 0, \"max\": (\\d+)")));
    const int deepest = std::stoi(zoomMatch[1]);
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
                std::string name = TileName("map", zoom, tx, ty, ".png");
                if (!fs::exists(dir / name)) {
                    ++blackTiles;
                    for (const auto& m : maps) {
                        EXPECT_FALSE(
                            fs::exists(dir / TileName(m.folder, zoom, tx, ty, m.extension)));
                    }
                    continue;
                }
                RgbImage tile = ReadPng(dir / name);
                for (const auto& m : maps) {
                    EXPECT_TRUE(ReadTile(dir / TileName(m.folder, zoom, tx, ty, m.extension)) ==
                                tile)
                        << m.folder << " " << name;
                }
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

// Lossy WebP tiles: the same tiles as PNG ones, each 256 x 256 and close to the PNG's
// pixels, and all of them together smaller than lossless ones.
TEST_F(Outputs, LossyWebpTilesAreTheTilesOfThePngMapSmaller) {
    ASSERT_EQ(Render("map/", 0), 0) << Log();
    keys = "<TILEFORMAT>webp</TILEFORMAT>";
    ASSERT_EQ(Render("lossless/", 0), 0) << Log();
    keys += "<TILEQUALITY>60</TILEQUALITY>";
    ASSERT_EQ(Render("lossy/", 0), 0) << Log();
    EXPECT_NE(ReadText(dir / "lossy/map.json").find("\"tileQuality\": 60,"), std::string::npos);
    uintmax_t lossySize = 0, losslessSize = 0;
    int tiles = 0;
    for (const std::string& name : Listing(dir / "map/tiles")) {
        if (fs::is_directory(fs::path(dir / "map/tiles") / name)) {
            continue;
        }
        ++tiles;
        std::string webp = fs::path(name).replace_extension(".webp").string();
        RgbImage png = ReadPng(fs::path(dir / "map/tiles") / name);
        RgbImage lossy = ReadWebp(fs::path(dir / "lossy/tiles") / webp);
        ASSERT_EQ(lossy.width, 256) << webp;
        ASSERT_EQ(lossy.height, 256) << webp;
        uint64_t difference = 0;
        for (size_t i = 0; i < png.pixels.size(); ++i) {
            difference += static_cast<uint64_t>(std::abs(png.pixels[i] - lossy.pixels[i]));
        }
        EXPECT_LT(difference, 16 * png.pixels.size()) << webp;
        lossySize += fs::file_size(fs::path(dir / "lossy/tiles") / webp);
        losslessSize += fs::file_size(fs::path(dir / "lossless/tiles") / webp);
    }
    EXPECT_GT(tiles, 10);
    EXPECT_EQ(Listing(dir / "lossy/tiles").size(), Listing(dir / "map/tiles").size());
    EXPECT_LT(lossySize, losslessSize);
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

// The message of the error line after the one holding `error`; empty when the next line is
// not an error.
std::string LineAfter(const std::string& log, const std::string& error) {
    size_t at = log.find(error);
    size_t start = at == std::string::npos ? at : log.find('\n', at);
    if (start == std::string::npos || log.compare(start + 1, 7, "Error (") != 0) {
        return std::string();
    }
    std::string next = log.substr(start + 1, log.find('\n', start + 1) - start - 1);
    return next.substr(next.find("): ") + 3);
}

// Bad outputs: a clear error naming the output, then the system's reason where there is
// one, exit 1, nothing created or changed: an earlier image of the name stays as it was.
TEST_F(Outputs, BadOutputsFailWithoutLeavingAnything) {
    std::ofstream(dir / "file.txt") << "mine";
    fs::create_directory(dir / "mine");
    std::ofstream(dir / "mine/notes.txt") << "mine too";
    std::ofstream(dir / "old.bmp") << "an earlier image";
    fs::create_symlink("/dev/full", dir / "full.png");  // a device is written in place
    fs::create_symlink("/dev/full", dir / "full.bmp");
    // The limit on file size makes writes fail as on a full disk; its signal is ignored.
    const std::string full = "trap '' XFSZ; ulimit -f 64; ";
    const char* noSpace = "No space left on device";
    const char* tooLarge = "File too large";
    const char* notFolder = "Not a directory";
    struct Case {
        const char* output;
        const char* prefix;
        const char* error;
        const char* reason;  // the next line; empty: none
    } const cases[] = {
        {"file.txt/out.png", "", "Unable to open the output file file.txt/out.png", notFolder},
        {"/proc/out.png", "", "Unable to open the output file /proc/out.png",
         "No such file or directory"},
        {"full.png", "", "Unable to write the output file full.png", noSpace},
        {"full.bmp", "", "Unable to write the output file full.bmp", noSpace},
        {"out.png", full.c_str(), "Unable to write the output file out.png", tooLarge},
        {"old.bmp", full.c_str(), "Unable to write the output file old.bmp", tooLarge},
        {"file.txt/map/", "", "Unable to create the output folder file.txt/map/", notFolder},
        {"/proc/map/", "", "Unable to create the output folder /proc/map/",
         "No such file or directory"},
        {"mine/", "", "The output folder mine/ holds files but no Varnel web map (map.json)", ""},
        {"file.txt/", "", "The output file.txt/ exists and is not a folder", ""},
        {"map/", full.c_str(), "Unable to write the output file map/", tooLarge},
    };
    const std::set<std::string> before = Listing(dir.path);
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(Render(c.output, 0, &out, c.prefix), 1) << c.output;
        EXPECT_NE(Log().find(c.error), std::string::npos) << c.output << "\n" << Log();
        EXPECT_EQ(LineAfter(Log(), c.error), c.reason) << c.output << "\n" << Log();
        std::set<std::string> after = Listing(dir.path);
        after.erase("config.xml");
        after.erase("err.txt");
        EXPECT_EQ(after, before) << c.output;
        EXPECT_EQ(ReadText(dir / "mine/notes.txt"), "mine too");
        EXPECT_EQ(ReadText(dir / "old.bmp"), "an earlier image") << c.output;
    }
}

// Outputs reached through symbolic links are written where the links lead, the links left
// as they are, nothing left beside either; a link to nothing makes its target.
TEST_F(Outputs, OutputsAreWrittenThroughLinks) {
    for (const char* direct : {"direct.png", "direct.bmp", "direct/"}) {
        ASSERT_EQ(Render(direct, 3), 0) << Log();
    }
    fs::create_directories(dir / "www/empty");
    fs::create_directories(dir / "www/pictures");
    std::ofstream(dir / "www/pictures/old.png") << "stale";
    std::ofstream(dir / "www/pictures/old.bmp") << "stale";
    fs::create_symlink("www/pictures/old.png", dir / "pic.png");
    fs::create_symlink("www/pictures/old.bmp", dir / "pic.bmp");
    fs::create_symlink("pictures/new.png", dir / "www/new.png");  // a link to nothing
    fs::create_symlink("www/new.png", dir / "twice.png");         // a link to a link
    fs::create_symlink("www/empty", dir / "link2");               // a web root
    struct Case {
        const char* output;
        const char* written;  // where the output lands
        const char* same;     // what it holds
    } const cases[] = {
        {"pic.png", "www/pictures/old.png", "direct.png"},
        {"pic.bmp", "www/pictures/old.bmp", "direct.bmp"},
        {"twice.png", "www/pictures/new.png", "direct.png"},
        {"link2/", "www/empty", "direct"},
        {"link2/", "www/empty", "direct"},  // again, over the map of the first
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Render(c.output, 3), 0) << c.output << "\n" << Log();
        const std::string written = dir / c.written, same = dir / c.same;
        if (fs::is_directory(same)) {
            EXPECT_EQ(Listing(written), Listing(same)) << c.output;
            EXPECT_EQ(ReadText(written + "/map.json"), ReadText(same + "/map.json"));
        } else {
            EXPECT_TRUE(ReadAll(written) == ReadAll(same)) << c.output;
        }
        std::string link = dir / c.output;
        if (link.back() == '/') {
            link.pop_back();  // the link itself, not the folder it leads to
        }
        EXPECT_TRUE(fs::is_symlink(link)) << c.output;
        for (const std::string& name : Listing(dir.path)) {
            EXPECT_NE(fs::path(name).filename().string()[0], '.') << c.output << ": " << name;
        }
    }
}

// A failure that can be known before drawing is reported before drawing: a web map through
// a link whose folder does not exist.
TEST_F(Outputs, ForeseenFailuresComeBeforeDrawing) {
    fs::create_symlink("missing/www", dir / "link2");
    std::string out;
    EXPECT_EQ(Render("link2/", 0, &out), 1);
    EXPECT_EQ(LineAfter(Log(), "Unable to create the output folder link2/"),
              "No such file or directory")
        << Log();
    EXPECT_EQ(out.find("Rendering"), std::string::npos) << out;
    EXPECT_TRUE(fs::is_symlink(dir / "link2"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// Writing a map again replaces what Varnel wrote and keeps the rest: files and folders the
// user added, anywhere in the map, and a page the user changed, the new page then written
// beside it with a warning. A map written before maps kept a record is judged by its names.
TEST_F(Outputs, AMapWrittenAgainKeepsWhatVarnelDidNotWrite) {
    ASSERT_EQ(Render("map/", 3), 0) << Log();
    EXPECT_TRUE(fs::exists(dir / "map/varnel-files.txt"));
    const std::string page = ReadText(dir / "map/index.html");
    ASSERT_EQ(Render("map/", 3), 0) << Log();  // untouched: replaced whole, silently
    EXPECT_EQ(Log().find("Warning"), std::string::npos) << Log();
    EXPECT_EQ(ReadText(dir / "map/index.html"), page);
    EXPECT_FALSE(fs::exists(dir / "map/index.varnel.html"));
    const std::vector<std::string> mine = {"notes.txt", "extras/a/b.txt", "tiles/readme.txt",
                                           "tiles/0/0/mine.png", "leaflet/plugin.js"};
    for (const std::string& name : mine) {
        fs::create_directories(fs::path(dir / ("map/" + name)).parent_path());
        std::ofstream(dir / ("map/" + name)) << "mine: " << name;
    }
    std::ofstream(dir / "map/index.html", std::ios::app) << "<!-- my markers -->";
    const std::string edited = ReadText(dir / "map/index.html");
    for (int run = 0; run < 2; ++run) {  // the page stays the user's
        ASSERT_EQ(Render("map/", 2), 0) << Log();
        EXPECT_NE(Log().find("Warning"), std::string::npos) << Log();
        EXPECT_NE(Log().find("index.html in map/ is not the one Varnel wrote"), std::string::npos)
            << Log();
        for (const std::string& name : mine) {
            EXPECT_EQ(ReadText(dir / ("map/" + name)), "mine: " + name) << name;
        }
        EXPECT_EQ(ReadText(dir / "map/index.html"), edited);
        EXPECT_NE(ReadText(dir / "map/index.varnel.html").find("\"detail\": 2"), std::string::npos);
        EXPECT_TRUE(fs::exists(dir / "map/tiles/0/0/0.png"));
    }
    // Without the record (a map of an earlier Varnel), map.json, the page, leaflet/ and
    // tiles/ are Varnel's; a page that is not the one of map.json is the user's.
    fs::remove(dir / "map/varnel-files.txt");
    fs::remove(dir / "map/tiles/readme.txt");
    fs::remove(dir / "map/tiles/0/0/mine.png");
    fs::remove(dir / "map/leaflet/plugin.js");
    ASSERT_EQ(Render("map/", 2), 0) << Log();
    EXPECT_EQ(ReadText(dir / "map/notes.txt"), "mine: notes.txt");
    EXPECT_EQ(ReadText(dir / "map/index.html"), edited);
    fs::remove(dir / "map/varnel-files.txt");
    fs::remove(dir / "map/index.html");
    fs::rename(dir / "map/index.varnel.html", dir / "map/index.html");
    ASSERT_EQ(Render("map/", 2), 0) << Log();
    EXPECT_EQ(Log().find("Warning"), std::string::npos) << Log();
    EXPECT_FALSE(fs::exists(dir / "map/index.varnel.html"));
    for (const std::string& name : Listing(dir.path)) {
        EXPECT_NE(name[0], '.') << name;  // no temporary folder left
    }
}

// What an interrupted run leaves: an earlier output under the name as it was (byte for
// byte), or nothing, and no temporary file or folder.
TEST(OutputSinks, AbortLeavesTheEarlierOutputAsItWas) {
    TempDir dir;
    MapDescription map;
    std::vector<uint8_t> rows(3 * 600 * 10, 77);
    std::ofstream(dir / "old.bmp") << "an earlier image";
    std::ofstream(dir / "old.png") << "an earlier picture";
    fs::create_directory(dir / "old");
    std::ofstream(dir / "old/map.json") << "{\n  \"generator\": \"varnel\"\n}\n";
    const std::set<std::string> earlier = Listing(dir.path);
    for (const char* name : {"old", "new"}) {
        const std::string prefix = dir / name;
        BmpSink bmp(prefix + ".bmp");
        PngSink png(prefix + ".png");
        WebMapSink web(prefix + "/", map);
        for (ImageSink* sink : std::vector<ImageSink*>{&bmp, &png, &web}) {
            ASSERT_TRUE(sink->Begin(600, 300));
            for (int k = 0; k < 26; ++k) {  // past the first row of tiles
                ASSERT_TRUE(sink->Rows(rows.data(), 3 * 600, 10, false));
            }
            EXPECT_NE(Listing(dir.path), earlier);  // written somewhere
            EXPECT_TRUE(sink->Abort()) << sink->Path();
            EXPECT_EQ(Listing(dir.path), earlier) << sink->Path();
        }
    }
    EXPECT_EQ(ReadText(dir / "old.bmp"), "an earlier image");
    EXPECT_EQ(ReadText(dir / "old.png"), "an earlier picture");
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
