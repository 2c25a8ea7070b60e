// Whole renders of generated worlds in the layouts of different client eras: facets of
// every size, a map 7168 cells wide, tile data in the newer layout and ground textures
// chosen by the tile data's texture ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>

#include "TestUtil.h"
#include "loaders/UOMap.h"
#include "writer/MapWriter.h"
#include "writer/Sha256.h"
#include "writer/TileDataWriter.h"
#include "writer/WorldGen.h"
#include "writer/WorldTiles.h"

namespace {

// A rectangle of blocks.
struct Area {
    int bx, by, wide, high;
};

// Generates a world whose land fills `area` and one block more on every side where the
// map allows it (or the map of `bounds`, when given).
void Generate(const std::string& dir, Area area, writer::WorldOptions o,
              const FacetGeometry* bounds = nullptr) {
    o.outDir = dir;
    o.seed = 11;
    o.blockX = std::max(0, area.bx - 1);
    o.blockY = std::max(0, area.by - 1);
    FacetGeometry g = bounds ? *bounds : writer::WorldGeometry(o);
    o.blocksWide = std::min(area.bx + area.wide + 1, g.width) - o.blockX;
    o.blocksHigh = std::min(area.by + area.high + 1, g.height) - o.blockY;
    writer::GenerateWorld(o);
}

// Renders `area` of the folder at detail 1 with the extra keys given; the image bytes.
// The run must succeed without a warning or an error.
std::vector<uint8_t> Render(const std::string& dir, Area area, const std::string& keys = "") {
    std::ofstream(dir + "/config.xml")
        << "<CONFIG><UO><MINX>" << 8 * area.bx << "</MINX><MINY>" << 8 * area.by << "</MINY><MAXX>"
        << 8 * (area.bx + area.wide) - 1 << "</MAXX><MAXY>" << 8 * (area.by + area.high) - 1
        << "</MAXY><MULPATH>.</MULPATH>"
        << "<OUTPUT>out.bmp</OUTPUT><DETAIL>1</DETAIL>" << keys << "</UO></CONFIG>";
    std::string out;
    int status = RunIn(dir, std::string(VARNEL_EXE) + " 2>err.txt", &out);
    std::string log = ReadText(dir + "/err.txt");
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("Warning"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    return ReadAll(dir + "/out.bmp");
}

// The image has pixels of some colour: the area was drawn, not left black.
bool Drawn(const std::vector<uint8_t>& bmp) {
    return bmp.size() > 54 && std::any_of(bmp.begin() + 54, bmp.end(), [](uint8_t b) { return b; });
}

std::string Sha(const std::vector<uint8_t>& bytes) {
    return writer::Sha256Hex(bytes);
}

TEST(ClientFolders, NewerTileDataWithTextureIdsOfTheTilesRendersLikeTheClassic) {
    const Area area{20, 30, 6, 5};
    TempDir classic, newer;
    Generate(classic.path, area, writer::WorldOptions());
    writer::WorldOptions o;
    o.newerTileData = true;
    Generate(newer.path, area, o);
    EXPECT_EQ(std::filesystem::file_size(newer / "tiledata.mul"), 3188736u);
    std::vector<uint8_t> image = Render(classic.path, area);
    EXPECT_TRUE(Drawn(image));
    EXPECT_EQ(Sha(Render(newer.path, area)), Sha(image));
    EXPECT_EQ(Sha(Render(newer.path, area, "<TEXTURES>tile</TEXTURES>")), Sha(image));
}

// The blocks of `from` (facet 0 files of a wide map) copied `shift` blocks west into a
// classic 768 x 512-block map written into `to`.
void CopyShiftedWest(const std::string& from, const std::string& to, Area blocks, int shift) {
    UOMapLoader source((from + "/map0.mul").c_str(), (from + "/statics0.mul").c_str(),
                       (from + "/staidx0.mul").c_str(), Facet{0});
    ASSERT_EQ(source.GetWidth(), 896);
    writer::MapWriter map;
    for (int bx = blocks.bx; bx < blocks.bx + blocks.wide; ++bx) {
        for (int by = blocks.by; by < blocks.by + blocks.high; ++by) {
            MulBlock block;
            source.LoadMapBlock(bx, by, &block);
            for (int c = 0; c < 64; ++c) {
                map.SetCell(8 * (bx - shift) + c % 8, 8 * by + c / 8, block.cells[c].tileid,
                            block.cells[c].z);
            }
            int count = 0;
            std::unique_ptr<staticinfo[]> statics(source.LoadStatics(bx, by, count));
            for (int i = 0; statics && i < count; ++i) {
                const staticinfo& s = statics[i];
                map.AddStatic(8 * (bx - shift) + s.x, 8 * by + s.y, s.z, s.tileid, s.hue);
            }
        }
    }
    map.Write(to + "/map0.mul", to + "/statics0.mul", to + "/staidx0.mul");
}

// East of x = 6144 a wide map0.mul draws exactly what the same blocks draw further west.
TEST(ClientFolders, WideMapDrawsTheAreaEastOfTheClassicMap) {
    const Area east{800, 40, 5, 4};
    const int shift = 700;
    TempDir wide, west;
    writer::WorldOptions o;
    o.wideMap = true;
    Generate(wide.path, east, o);
    EXPECT_EQ(std::filesystem::file_size(wide / "map0.mul"), 89915392u);
    std::filesystem::copy(wide.path, west.path,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    CopyShiftedWest(wide.path, west.path, {east.bx - 2, east.by - 2, east.wide + 4, east.high + 4},
                    shift);
    std::vector<uint8_t> image = Render(wide.path, east);
    EXPECT_TRUE(Drawn(image));
    EXPECT_EQ(Sha(Render(west.path, {east.bx - shift, east.by, east.wide, east.high})), Sha(image));
}

// A world placed at the far corner of each facet draws as the same blocks of facet 0:
// blocks are found by the facet's own height, and those past its edges are holes.
TEST(ClientFolders, EachFacetDrawsAWorldPlacedInIt) {
    const FacetGeometry facets[] = {{}, {768, 512}, {288, 200}, {320, 256}, {181, 181}, {160, 512}};
    for (int facet = 1; facet < 6; ++facet) {
        SCOPED_TRACE(facet);
        const FacetGeometry& g = facets[facet];
        const Area corner{g.width - 4, g.height - 3, 4, 3};
        TempDir dir;
        writer::WorldOptions o;
        o.facet = facet;
        Generate(dir.path, corner, o);
        const std::string map = dir / ("map" + std::to_string(facet) + ".mul");
        EXPECT_EQ(std::filesystem::file_size(map), g.Blocks() * 196);
        ASSERT_FALSE(std::filesystem::exists(dir / "map0.mul"));
        std::vector<uint8_t> image =
            Render(dir.path, corner, "<FACET>" + std::to_string(facet) + "</FACET>");
        EXPECT_TRUE(Drawn(image));
        Generate(dir.path, corner, writer::WorldOptions(), &g);  // adds the facet 0 files
        EXPECT_EQ(Sha(Render(dir.path, corner)), Sha(image));
    }
}

std::string Capitals(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name;
}

std::string Capitalised(std::string name) {
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

// Client files copied from a system that ignores case are found whatever the case of their
// names: the same bytes as from the folder of lower-case names, a log line for each file
// found under another name, and --info lists the names found.
TEST(ClientFolders, FilesNamedInAnyCaseRenderTheSameBytes) {
    struct Case {
        const char* name;
        bool modern;
        std::string (*rename)(std::string);
        const char* asked;  // a map file of the folder
        const char* found;  // its name there
    };
    const Case cases[] = {
        {"Capitals", false, Capitals, "map0.mul", "MAP0.MUL"},
        {"Capitalised", false, Capitalised, "map0.mul", "Map0.mul"},
        {"ModernCapitals", true, Capitals, "map0LegacyMUL.uop", "MAP0LEGACYMUL.UOP"},
    };
    const Area area{20, 30, 3, 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir lower, other;
        writer::WorldOptions o;
        o.modern = c.modern;
        Generate(lower.path, area, o);
        for (const auto& entry : std::filesystem::directory_iterator(lower.path)) {
            std::string name = entry.path().filename();
            std::filesystem::copy_file(entry.path(), other / c.rename(name));
        }
        std::vector<uint8_t> image = Render(lower.path, area);
        EXPECT_TRUE(Drawn(image));
        EXPECT_EQ(Sha(Render(other.path, area)), Sha(image));
        std::string log = ReadText(other / "err.txt");
        EXPECT_NE(log.find(std::string("Found ") + c.asked + " as " + other / c.found + "\n"),
                  std::string::npos)
            << log;
        std::string info;
        EXPECT_EQ(RunIn(other.path, std::string(VARNEL_EXE) + " --info 2>/dev/null", &info), 0);
        EXPECT_TRUE(std::regex_search(info, std::regex(std::string("\n  ") + c.found + " +found ")))
            << info;
    }
}

// Rewrites tiledata.mul of a generated world in `layout`, each land tile of the world
// naming the texture of `textureOf(tile)`.
void WriteTileData(const std::string& dir, writer::TileDataWriter::Layout layout,
                   const std::function<uint16_t(uint16_t)>& textureOf) {
    writer::TileDataWriter tiledata(layout);
    for (const writer::world::StaticTile& tile : writer::world::StaticTiles()) {
        tiledata.SetStatic(tile.id, tile.flags, tile.height, tile.name);
    }
    for (const writer::world::LandTile& tile : writer::world::LandTiles()) {
        tiledata.SetLand(tile.id, 0, textureOf(tile.id));
    }
    tiledata.Write(dir + "/tiledata.mul", 0xC000);
}

// The land tile after `tile` in the world's list, the last followed by the first.
uint16_t NextLandTile(uint16_t tile) {
    const auto& tiles = writer::world::LandTiles();
    for (size_t i = 0; i < tiles.size(); ++i) {
        if (tiles[i].id == tile) {
            return tiles[(i + 1) % tiles.size()].id;
        }
    }
    return 0;
}

// Moves each land tile's texture index entry to the tile before it, so that by tile id
// every tile is drawn with the texture of the next.
void RotateTextureIndex(const std::string& dir) {
    std::vector<uint8_t> index = ReadAll(dir + "/texidx.mul");
    std::vector<uint8_t> rotated = index;
    for (const writer::world::LandTile& tile : writer::world::LandTiles()) {
        std::copy_n(index.begin() + 12 * NextLandTile(tile.id), 12, rotated.begin() + 12 * tile.id);
    }
    std::ofstream(dir + "/texidx.mul", std::ios::binary)
        .write(reinterpret_cast<const char*>(rotated.data()),
               static_cast<std::streamsize>(rotated.size()));
}

// Texture ids naming the next tile's texture draw what a texture index rotated the same
// way draws by tile id; in the newer layout they are the default, in the classic one
// TEXTURES texid asks for them.
TEST(ClientFolders, TexturesTexIdDrawsTheTextureTheTileDataNames) {
    using Layout = writer::TileDataWriter::Layout;
    struct Case {
        const char* name;
        Layout layout;
        const char* keys;
    } const cases[] = {{"newer, default", Layout::Newer, ""},
                       {"newer, texid", Layout::Newer, "<TEXTURES>texid</TEXTURES>"},
                       {"classic, texid", Layout::Classic, "<TEXTURES>texid</TEXTURES>"}};
    const Area area{12, 14, 5, 4};
    TempDir rotatedIndex;
    Generate(rotatedIndex.path, area, writer::WorldOptions());
    std::vector<uint8_t> plain = Render(rotatedIndex.path, area);
    RotateTextureIndex(rotatedIndex.path);
    std::vector<uint8_t> expected = Render(rotatedIndex.path, area);
    EXPECT_NE(Sha(expected), Sha(plain));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Generate(dir.path, area, writer::WorldOptions());
        WriteTileData(dir.path, c.layout, NextLandTile);
        EXPECT_EQ(Sha(Render(dir.path, area, c.keys)), Sha(expected));
    }
}

}  // namespace
