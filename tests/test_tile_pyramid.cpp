// The zooms of a web map built from tiles on disk, and parts of a map written band by band:
// the same files, byte for byte, as the map written whole from its rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "TestUtil.h"
#include "output/BitmapOutput.h"
#include "output/TilePyramid.h"
#include "output/WebMapSink.h"

namespace {

namespace fs = std::filesystem;

// An image with detail everywhere, a black hole (tiles left unwritten) and a black edge.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;

    Picture(int w, int h, int seed) : width(w), height(h), rgb(3 * size_t(w) * h) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &rgb[3 * (size_t(y) * w + x)];
                const bool hole =
                    (x > w / 3 && x < w / 3 + 300 && y > h / 4 && y < h / 4 + 280) || y > h - 40;
                p[0] = hole ? 0 : static_cast<uint8_t>(x * 7 + y * 3 + seed);
                p[1] = hole ? 0 : static_cast<uint8_t>((x ^ y) + seed * 5);
                p[2] = hole ? 0 : static_cast<uint8_t>(x * y / 17);
            }
        }
    }
    const uint8_t* Row(int y) const { return &rgb[3 * size_t(y) * width]; }
};

// The files and folders under `folder`/tiles, with the files' bytes.
std::map<std::string, std::string> Tiles(const std::string& folder) {
    std::map<std::string, std::string> tiles;
    for (const auto& entry : fs::recursive_directory_iterator(folder + "/tiles")) {
        std::string name = fs::relative(entry.path(), folder).string();
        tiles[name] = entry.is_directory() ? "folder" : ReadText(entry.path().string());
    }
    return tiles;
}

// The tiles of zooms first .. last only.
std::map<std::string, std::string> Zooms(const std::map<std::string, std::string>& tiles, int first,
                                         int last) {
    std::map<std::string, std::string> some;
    for (const auto& [name, bytes] : tiles) {
        int zoom = std::stoi(name.substr(6));
        if (zoom >= first && zoom <= last) {
            some[name] = bytes;
        }
    }
    return some;
}

// The picture as a whole web map in `folder`.
void WriteWhole(const Picture& picture, const std::string& folder, const TileFormat& tiles) {
    MapDescription map;
    map.tiles = tiles;
    WebMapSink sink(folder + "/", map);
    ASSERT_TRUE(sink.Begin(picture.width, picture.height));
    for (int y = 0; y < picture.height; ++y) {
        ASSERT_TRUE(sink.Rows(picture.Row(y), 0, 1, false));
    }
    ASSERT_TRUE(sink.Finish());
}

// Copies the tiles of `zoom` from one map folder into another.
void CopyZoom(const std::string& from, const std::string& to, int zoom) {
    const std::string relative = "/tiles/" + std::to_string(zoom);
    fs::create_directories(to + "/tiles");
    fs::copy(from + relative, to + relative, fs::copy_options::recursive);
}

const TileFormat kPng{TileFormat::Kind::Png, 100};
const TileFormat kWebp{TileFormat::Kind::Webp, 100};

// Sizes odd and even, one tile to several, PNG and lossless WebP; the zooms above zoom
// `below` of the deepest, built from that zoom's files, on one thread and on three.
TEST(TilePyramid, ZoomsBuiltFromFilesAreTheWholeMapsByteForByte) {
    const struct {
        int width, height;
        TileFormat tiles;
        int below;
    } cases[] = {{1000, 777, kPng, 0},  {1000, 777, kPng, 1}, {1537, 300, kPng, 0},
                 {513, 1025, kWebp, 0}, {257, 255, kPng, 0},  {2100, 1300, kPng, 2},
                 {700, 2049, kWebp, 1}};
    for (const auto& c : cases) {
        TempDir dir;
        Picture picture(c.width, c.height, 1);
        WriteWhole(picture, dir / "whole", c.tiles);
        const auto whole = Tiles(dir / "whole");
        const int deepest = DeepestZoom(c.width, c.height);
        const int from = deepest - c.below;
        for (int threads : {1, 3}) {
            const std::string built = dir / ("built" + std::to_string(threads));
            CopyZoom(dir / "whole", built, from);
            TilePyramid pyramid(built, c.width, c.height, c.tiles);
            for (int z = from + 1; z <= deepest; ++z) {
                CopyZoom(dir / "whole", built, z);
            }
            ASSERT_TRUE(pyramid.BuildAbove(from, threads)) << pyramid.Problem();
            EXPECT_TRUE(Tiles(built) == whole) << c.width << "x" << c.height << " from " << from;
        }
    }
}

// After a change to some tiles of the deepest zoom (one of them now black), rebuilding
// their parents makes the map of the changed picture.
TEST(TilePyramid, ParentsOfChangedTilesMakeTheChangedMap) {
    TempDir dir;
    const int w = 1300, h = 1100;
    Picture before(w, h, 1), after(w, h, 1);
    for (int y = 300; y < 700; ++y) {  // a tile's worth made black, another changed
        for (int x = 256; x < 600; ++x) {
            uint8_t* p = &after.rgb[3 * (size_t(y) * w + x)];
            p[0] = p[1] = p[2] = x < 512 && y >= 512 ? 0 : static_cast<uint8_t>(p[0] + 40);
        }
    }
    WriteWhole(before, dir / "edited", kPng);
    WriteWhole(after, dir / "after", kPng);
    const int deepest = DeepestZoom(w, h);
    std::vector<std::pair<int, int>> changed;
    for (int x = 0; x * 256 < w; ++x) {
        for (int y = 0; y * 256 < h; ++y) {
            const std::string name = TileFileName(dir / "edited", deepest, x, y, kPng);
            const std::string fresh = TileFileName(dir / "after", deepest, x, y, kPng);
            if (ReadText(name) != ReadText(fresh)) {
                changed.push_back({x, y});
                fs::remove(name);
                if (fs::exists(fresh)) {
                    fs::copy_file(fresh, name);
                }
            }
        }
    }
    ASSERT_EQ(changed.size(), 4u);
    TilePyramid pyramid(dir / "edited", w, h, kPng);
    ASSERT_TRUE(pyramid.BuildParents(deepest, changed)) << pyramid.Problem();
    EXPECT_TRUE(Tiles(dir / "edited") == Tiles(dir / "after"));
}

// A damaged tile or one of another size is an error naming the file, never pixels.
TEST(TilePyramid, DamagedTilesAreErrors) {
    TempDir dir;
    Picture picture(600, 600, 2);
    WriteWhole(picture, dir / "map", kPng);
    const std::string tile = TileFileName(dir / "map", 2, 1, 1, kPng);
    const std::string good = ReadText(tile);
    std::string small;  // a PNG of 10 x 10 pixels
    {
        std::vector<uint8_t> rgb(300, 90);
        TileEncoder encoder(kPng);
        FILE* out = fopen((dir / "small.png").c_str(), "wb");
        ASSERT_TRUE(out && encoder.Write(fileno(out), rgb.data(), 30, 10, 10));
        fclose(out);
        small = ReadText(dir / "small.png");
    }
    for (const std::string& bytes :
         {good.substr(0, good.size() / 2), std::string("not a picture"), small}) {
        std::ofstream(tile, std::ios::binary | std::ios::trunc) << bytes;
        TilePixels pixels;
        std::string problem;
        EXPECT_TRUE(ReadTileFile(TileFileName(dir / "map", 2, 0, 0, kPng), kPng, pixels, problem));
        EXPECT_FALSE(ReadTileFile(tile, kPng, pixels, problem)) << bytes.size();
        EXPECT_FALSE(problem.empty());
        TilePyramid pyramid(dir / "map", 600, 600, kPng);
        EXPECT_FALSE(pyramid.BuildAbove(2));
        EXPECT_NE(pyramid.Problem().find(tile), std::string::npos) << pyramid.Problem();
    }
    TilePixels pixels;
    std::string problem;
    EXPECT_TRUE(ReadTileFile(dir / "map/tiles/2/9/9.png", kPng, pixels, problem));
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint8_t b) { return b == 0; }));
}

// Parts of a map written band by band into one folder, each handed only the rows of its
// pass rows: their zooms are the whole map's, whatever the pass rows' height against the
// bands'; a leftover temporary file and a stale tile in a part are gone after it.
TEST(MapPart, PartsWriteTheWholeMapsZoomsOfTheirBands) {
    const struct {
        int width, height, detail, zooms;
        std::vector<std::vector<char>> parts;
    } cases[] = {{1000, 1800, 0, 0, {{1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 0, 1, 0, 1}}},
                 {1000, 1800, 2, 1, {{1, 1}, {0, 0, 1, 1}}},
                 {900, 2100, 1, 2, {{0, 1, 0}, {1}, {0, 0, 1}}},
                 {600, 700, 3, 5, {{1}}}};
    for (const auto& c : cases) {
        TempDir dir;
        Picture picture(c.width, c.height, 3);
        WriteWhole(picture, dir / "whole", kPng);
        const auto whole = Tiles(dir / "whole");
        const int deepest = DeepestZoom(c.width, c.height);
        const int top = std::max(0, deepest - c.zooms);
        const PassGeometry g = ComputeGeometry(c.width << c.detail, c.height << c.detail, c.detail);
        fs::create_directories(dir / "parts/tiles/" + std::to_string(deepest) + "/0");
        std::ofstream(dir / "parts/tiles/" + std::to_string(deepest) + "/0/.0.png.tmp") << "half";
        std::ofstream(dir / "parts/tiles/" + std::to_string(deepest) + "/0/0.png") << "stale";
        for (const std::vector<char>& bands : c.parts) {
            MapPart part{dir / "parts", c.zooms, bands};
            WebMapSink sink(dir / "parts/", MapDescription(), part, g);
            ASSERT_TRUE(sink.Begin(c.width, c.height));
            for (int i : PassRowsOf(part, g).Of(g)) {
                ASSERT_TRUE(sink.Rows(picture.Row(i * g.step), 3 * size_t(c.width),
                                      PassHeight(g, i), false));
            }
            ASSERT_TRUE(sink.Finish());
        }
        const auto parts = Tiles(dir / "parts");
        EXPECT_TRUE(parts == Zooms(whole, top, deepest)) << c.width << "x" << c.height;
        TilePyramid pyramid(dir / "parts", c.width, c.height, kPng);
        ASSERT_TRUE(pyramid.BuildAbove(top, 2)) << pyramid.Problem();
        EXPECT_TRUE(Tiles(dir / "parts") == whole) << c.width << "x" << c.height;
    }
}

}  // namespace
