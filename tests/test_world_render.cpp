// A small world written with the writer library, loaded through Game and drawn by the
// renderer into a 1024 x 1024 surface, as a batch pass does.
#include <gtest/gtest.h>

#include "WorldTestUtil.h"
#include "base/Config.h"
#include "base/Debug.h"
#include "legacy/Game.h"
#include "renderer/draw/Renderer.h"
#include "renderer/screen/SDLScreen.h"
#include "writer/MapWriter.h"

namespace {

using Rgb = TestSurface::Rgb;

const int BX = 100;  // the world spans blocks 100..101 by 100..101
const int BY = 100;
const uint16_t TEXTURED = FlatWorld::TEXTURED;
const uint16_t UNTEXTURED = FlatWorld::UNTEXTURED;
const uint16_t STATIC_SMALL = 0x300;  // 20 x 30
const uint16_t STATIC_TALL = 0x301;   // 44 x 90
const uint16_t STATIC_DOT = 0x302;    // 8 x 8 with one black pixel

void WriteWorld(const TempDir& dir) {
    FlatWorld world(BX, BY);
    writer::MapWriter& map = world.map;
    // A plane rising 5 units per cell along x and y inside block (101, 101), 0 at its
    // cell (4, 4): every corner faces the viewer and is lit +10.
    for (int y = 2; y < 8; ++y) {
        for (int x = 2; x < 8; ++x) {
            map.SetCell(8 * (BX + 1) + x, 8 * (BY + 1) + y, TEXTURED,
                        static_cast<int8_t>(5 * (x + y) - 40));
        }
    }
    map.SetCell(8 * BX + 3, 8 * (BY + 1) + 3, UNTEXTURED, 0);
    map.AddStatic(8 * BX + 2, 8 * BY + 2, 0, STATIC_SMALL);
    map.AddStatic(8 * BX + 5, 8 * BY + 1, 10, STATIC_TALL);
    map.AddStatic(8 * BX + 6, 8 * BY + 6, 0, STATIC_DOT);

    writer::ArtWriter& art = world.art;
    art.AddStatic(STATIC_SMALL, 20, 30, std::vector<uint16_t>(20 * 30, Rgb555(31, 0, 0)));
    art.AddStatic(STATIC_TALL, 44, 90, std::vector<uint16_t>(44 * 90, Rgb555(0, 0, 31)));
    std::vector<uint16_t> dot(8 * 8, Rgb555(31, 0, 31));
    dot[2 * 8 + 3] = 0x8000;
    art.AddStatic(STATIC_DOT, 8, 8, dot);

    world.tiledata.SetStatic(STATIC_TALL, 0, 12);
    world.Write(dir);
}

class WorldRender : public testing::Test {
protected:
    void SetUp() override {
        WriteWorld(data);
        logToFile = true;
        nConfig::mulpath = data.path;
        nConfig::minblockx = BX;
        nConfig::maxblockx = BX + 1;
        nConfig::minblocky = BY;
        nConfig::maxblocky = BY + 1;
        SDLscreen = &screen;
        testing::internal::CaptureStdout();
        pGame.Init();
        renderer = pGame.GetRenderer();
        renderer->RecalcHeight();
        printed = testing::internal::GetCapturedStdout();
        screen.surface = target.surface;
        renderer->Rebuild(0, 0);
    }
    void TearDown() override {
        screen.surface = nullptr;  // owned by `target`
        SDLscreen = nullptr;
        pGame.DeInit();
        logToFile = false;
        nConfig::ResetDefaults();
    }
    // Surface position of a block-local point of block (bx, by).
    Rgb At(int bx, int by, int x, int y) const {
        int ox, oy;
        renderer->BlockOrigin(bx, by, 0, 0, &ox, &oy);
        return target.At(ox + x, oy + y);
    }
    // Centre of the land tile box of a flat cell.
    Rgb Centre(int bx, int by, int cx, int cy) const {
        return At(bx, by, 22 * (cx - cy + 7) + 22, 22 * (cx + cy) - 196 + 22);
    }

    TempDir data;
    InTempDir cwd;  // the working directory for the test's life
    const TempDir& work = cwd.dir;
    SDLScreen screen;
    TestSurface target;
    Renderer* renderer = nullptr;
    std::string printed;
};

TEST_F(WorldRender, MeasuresTheAreaAndPlacesItAtTheOrigin) {
    EXPECT_EQ(printed.rfind("Bitmap Size: ", 0), 0u) << printed;
    EXPECT_EQ(printed, "Bitmap Size: " + std::to_string(nConfig::width) + " " +
                           std::to_string(nConfig::height) + "\n");
    EXPECT_EQ(nConfig::width, 704);
    // The area's bottom is the plane's raised cell (7, 7) at z 30 in the bottom block, 176
    // below the leftmost block whose origin lies 372 below the top.
    EXPECT_EQ(nConfig::height, 372 + 176 + (22 * 14 - 4 * 30 - 196 + 44));
    int ox, oy;
    renderer->BlockOrigin(BX, BY, 0, 0, &ox, &oy);
    EXPECT_EQ(ox + 176, 352);  // top corner of the topmost block at (352, 0)
    EXPECT_EQ(oy - 196, 0);
}

TEST_F(WorldRender, PixelsFollowTheRules) {
    const Rgb textured{Expand5(10), Expand5(20), Expand5(30)};
    auto lit = [&](int delta) {
        return Rgb{textured.r + delta, textured.g + delta, textured.b + delta};
    };
    // Flat textured cells are darkened by 29, in every block.
    EXPECT_EQ(Centre(BX, BY, 0, 0), lit(-29));
    EXPECT_EQ(Centre(BX + 1, BY, 7, 7), lit(-29));
    EXPECT_EQ(Centre(BX, BY + 1, 6, 1), lit(-29));
    // The cell without a ground texture shows its land art, unlit.
    EXPECT_EQ(Centre(BX, BY + 1, 3, 3), (Rgb{0, Expand5(31), 0}));
    // The plane's cell (4, 4) lies at its flat place and is lit +10 (its image spans
    // rows -2..2 around its left corner's height).
    EXPECT_EQ(At(BX + 1, BY + 1, 22 * 7 + 22, 22 * 8 - 196 + 2), lit(10));
    // Statics: left edge at the cell's left edge, bottom at the anchor.
    const Rgb red{Expand5(31), 0, 0};
    EXPECT_EQ(At(BX, BY, 154, -96), red);
    EXPECT_EQ(At(BX, BY, 173, -67), red);
    EXPECT_EQ(At(BX, BY, 174, -67), lit(-29));
    const Rgb blue{0, 0, Expand5(31)};
    EXPECT_EQ(At(BX, BY, 242, -22 - 40 - 90), blue);
    EXPECT_EQ(At(BX, BY, 285, -22 - 40 - 1), blue);
    EXPECT_EQ(At(BX, BY, 154 + 3, 110 - 8 + 2), (Rgb{0, 0, 0}));  // the black pixel
    EXPECT_EQ(At(BX, BY, 154 + 4, 110 - 8 + 2), (Rgb{Expand5(31), 0, Expand5(31)}));
}

}  // namespace
