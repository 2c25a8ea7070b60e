/*
 * Checks where the renderer places blocks, how it measures and draws a small flat world, and how
 * its view state changes. The world fixture prepares land, a static and a black surface, and
 * publishes its screen through the global SDLscreen. A test sets a block range, passes the context
 * to SetView, lets RecalcHeight work out bitmap size and offsets, then calls Rebuild and reads
 * pixels back. Range and size live in the nConfig globals, so both fixtures restore the defaults
 * afterwards. The remaining tests drive scrolling, teleporting and flags on a bare renderer.
 */
#include <gtest/gtest.h>

#include "CapturedLog.h"
#include "WorldTestUtil.h"
#include "base/Config.h"
#include "renderer/draw/Renderer.h"
#include "renderer/screen/SDLScreen.h"
#include "renderer/world/DrawContext.h"
#include "renderer/world/MapBlock.h"
#include "renderer/world/MapBuffer.h"

namespace {

using Rgb = TestSurface::Rgb;

// Both ends are inclusive: (0, 1, 0, 1) selects four blocks. A maximum below its minimum selects
// none.
void SetRange(int minbx, int maxbx, int minby, int maxby) {
    nConfig::minblockx = minbx;
    nConfig::maxblockx = maxbx;
    nConfig::minblocky = minby;
    nConfig::maxblocky = maxby;
}

// A block buffer, a screen with a 1024 x 1024 surface and a world of flat textured
// blocks (texture 1, solid) around the origin.
class RendererWorld : public testing::Test {
protected:
    void SetUp() override {
        world.texmaps.AddSolid(1, 64, Rgb555(10, 20, 30));
        world.AddStaticArt(0x300, 100, 60, Rgb555(0, 0, 31));
        world.Load();
        // Three blocks each way give the 2 x 2 ranges used below filled neighbours on their higher
        // sides too.
        for (int bx = 0; bx < 3; ++bx) {
            for (int by = 0; by < 3; ++by) {
                world.map->FillBlock(bx, by, 1, 0);
            }
        }
        screen.surface =
            SDL_CreateRGBSurface(SDL_SWSURFACE, 1024, 1024, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0);
        // Blank() and the colour checks take black to mean not drawn.
        SDL_FillRect(screen.surface, nullptr, 0);
        SDLscreen = &screen;
    }
    void TearDown() override {
        // The global points into this fixture, so it must be cleared before the fixture is
        // destroyed.
        SDLscreen = nullptr;
        nConfig::ResetDefaults();
    }
    Rgb At(int x, int y) const {
        // Rows are stepped by pitch, as SDL may pad them beyond 3 * 1024 bytes.
        const uint8_t* p =
            static_cast<const uint8_t*>(screen.surface->pixels) + y * screen.surface->pitch + 3 * x;
        return {p[0], p[1], p[2]};
    }
    bool Blank() const {
        for (int y = 0; y < 1024; ++y) {
            for (int x = 0; x < 1024; ++x) {
                if (At(x, y) != Rgb{0, 0, 0}) {
                    return false;
                }
            }
        }
        return true;
    }

    WorldGlobals world;
    SDLScreen screen;
    // Flat land comes out 29 darker per channel than its expanded texture colour; the static keeps
    // its full colour.
    const Rgb ground{Expand5(10) - 29, Expand5(20) - 29, Expand5(30) - 29};
    const Rgb blue{0, 0, Expand5(31)};
};

// One step up in bx moves a block 176 right and 176 down; one step down in by moves it 176 right
// and 176 up. Block (346, 240) is two steps along both from (344, 242), so it lands 4 * 176 to the
// right at the same height.
TEST_F(RendererWorld, NeighbourBlocksAreProjectedAlongTheDiagonals) {
    SetRange(344, 364, 222, 242);
    Renderer r;
    r.SetView(&world.Context());
    r.offsetX = 1000;
    r.offsetY = 2000;
    struct Case {
        int bx, by, x, y;
    } const cases[] = {
        {344, 242, 1005, 2007},
        {345, 242, 1005 + 176, 2007 + 176},
        {344, 241, 1005 + 176, 2007 - 176},
        {346, 240, 1005 + 4 * 176, 2007},
    };
    for (const Case& c : cases) {
        int x, y;
        r.BlockOrigin(c.bx, c.by, 5, 7, &x, &y);
        EXPECT_EQ(x, c.x) << c.bx << "," << c.by;
        EXPECT_EQ(y, c.y) << c.bx << "," << c.by;
    }
}

TEST_F(RendererWorld, AnEmptyRangeMeasuresNothingAndDrawsNothing) {
    SetRange(5, 4, 0, 3);
    Renderer r;
    r.SetView(&world.Context());
    testing::internal::CaptureStdout();
    r.RecalcHeight();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Bitmap Size: 0 0\n");
    EXPECT_EQ(nConfig::width, 0);
    EXPECT_EQ(nConfig::height, 0);
    EXPECT_EQ(r.offsetX, 0);
    EXPECT_EQ(r.offsetY, 0);
    r.Rebuild(0, 0);
    EXPECT_TRUE(Blank());
    EXPECT_EQ(world.Context().blocks.Count(), 0u);
}

// Two blocks a side measure 176 * (1 + 1) + 352 = 704 pixels each way. Block (0, 0) lies 176 above
// the origin row of block (0, 1), at 372 - 176 = 196.
TEST_F(RendererWorld, MeasuredAreaStartsAtTheSurfaceOrigin) {
    SetRange(0, 1, 0, 1);
    Renderer r;
    r.SetView(&world.Context());
    testing::internal::CaptureStdout();
    r.RecalcHeight();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Bitmap Size: 704 704\n");
    EXPECT_EQ(world.Context().blocks.Count(), 4u);
    EXPECT_EQ(r.offsetX, 0);
    EXPECT_EQ(r.offsetY, 372);
    r.Rebuild(0, 0);
    // The top corner of block (0, 0) touches row 0, the left corner of block (0, 1)
    // column 0; nothing lies above or left of the area.
    EXPECT_EQ(At(352, 0), ground);
    EXPECT_EQ(At(0, 352), ground);
    EXPECT_EQ(At(703, 352), ground);
    EXPECT_EQ(At(352, 703), ground);
    // Shifted by a pass offset, the same pixels move with it.
    SDL_FillRect(screen.surface, nullptr, 0);
    // (352, 352) moves to (52, 52), and (703, 352) at the right edge to (403, 52).
    r.Rebuild(-300, -300);
    EXPECT_EQ(At(52, 52), ground);
    EXPECT_EQ(At(403, 52), ground);
}

// Kept in 16 bits, 65648 would wrap to 112.
TEST_F(RendererWorld, AreasBeyondSixteenBitsAreMeasuredInFull) {
    // 372 blocks along x: 176 * 371 + 352 = 65648 pixels each way.
    SetRange(0, 371, 0, 0);
    // SetUp fills blocks 0 to 2 only, so the far end needs land of its own for the pixel check.
    world.map->FillBlock(371, 0, 1, 0);
    Renderer r;
    r.SetView(&world.Context());
    testing::internal::CaptureStdout();
    r.RecalcHeight();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Bitmap Size: 65648 65648\n");
    EXPECT_EQ(nConfig::width, 65648);
    EXPECT_EQ(nConfig::height, 65648);
    EXPECT_EQ(r.offsetX, 0);
    EXPECT_EQ(r.offsetY, 196);
    // The last block is drawn where the measure put it.
    int x, y;
    // The pass offset of -65296 is -176 * 371, which brings the last block back onto the surface.
    r.BlockOrigin(371, 0, -65296, -65296, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 196);
    r.Rebuild(-65296, -65296);
    EXPECT_EQ(At(176, 196 - 174), ground);
}

TEST_F(RendererWorld, AllTerrainIsDrawnBeforeAnyStatics) {
    SetRange(0, 1, 0, 1);
    // A wide static of block (0, 0) reaching over the ground of block (0, 1), which is
    // drawn after block (0, 0).
    world.map->AddStatic(7, 7, 0, 0x300);
    Renderer r;
    r.SetView(&world.Context());
    // RecalcHeight is needed for the offsets; the capture only keeps its size line out of the
    // test's output.
    testing::internal::CaptureStdout();
    r.RecalcHeight();
    testing::internal::GetCapturedStdout();
    // (335, 340) lies in cell (7, 0) of block (0, 1) and in the static.
    r.RenderTerrain(nullptr, 0, 0);
    // Proves that land covers this pixel, so blue after Rebuild can only mean that the static was
    // drawn over it.
    ASSERT_EQ(At(335, 340), ground);
    SDL_FillRect(screen.surface, nullptr, 0);
    r.Rebuild(0, 0);
    EXPECT_EQ(At(335, 340), blue);
    // With (429, 349) below, these are opposite corners of the 100 x 60 static.
    EXPECT_EQ(At(330, 290), blue);
    EXPECT_EQ(At(429, 349), blue);
}

// Puts the settings back however the test ends.
class RendererSettings : public testing::Test {
protected:
    void TearDown() override { nConfig::ResetDefaults(); }
};

// Each side gets the blocks needed to cover it, rounded up, plus two: 640 / 176 rounds up to 4,
// giving 6, and 177 gives 4 where 176 gives 3.
TEST_F(RendererSettings, BackBuffersFollowTheConfiguredSize) {
    struct Case {
        int width, height, blocksWide, blocksHigh;
    } const cases[] = {{640, 480, 6, 5}, {1024, 1024, 8, 8}, {176, 177, 3, 4}};
    for (const Case& c : cases) {
        nConfig::width = c.width;
        nConfig::height = c.height;
        // The counter is global, so only its growth is compared: 6 * 5 blocks add 30 * 123904.
        int before = texture_mem;
        Renderer r;
        ASSERT_TRUE(r.Init());
        EXPECT_EQ(r.blocksWide, c.blocksWide);
        EXPECT_EQ(r.blocksHigh, c.blocksHigh);
        EXPECT_EQ(r.backBuffer->w, c.blocksWide * 176);
        EXPECT_EQ(r.spareBuffer->h, c.blocksHigh * 176);
        EXPECT_EQ(texture_mem - before, c.blocksWide * c.blocksHigh * 123904);
        EXPECT_EQ(r.scrollX, 176);
        EXPECT_EQ(r.blockX, 1500 / 8);
        EXPECT_EQ(r.blockY, 1000 / 8);
        EXPECT_TRUE(r.dirty);
        EXPECT_TRUE(r.DeInit());
        EXPECT_EQ(texture_mem, before);
        EXPECT_EQ(r.backBuffer, nullptr);
    }
}

// Scroll positions stay within 0..351. Passing the end in x changes the block by (+1, -1), in y by
// (+1, +1), and the reverse when passing below 0. In the third case x goes 10 - 20 + 352 = 342 and
// y 300 + 60 - 352 = 8, so the block moves from (10, 10) to (10, 12).
TEST(RendererState, ScrollWrapsOncePerAxisAndMovesTheViewBlock) {
    struct Case {
        int startX, startY, dx, dy;
        int scrollX, scrollY, blockX, blockY;
    } const cases[] = {
        {300, 100, 150, 0, 98, 100, 11, 9},
        {300, 100, 0, -150, 300, 302, 9, 9},
        {10, 300, -20, 60, 342, 8, 10, 12},
        {351, 0, 0, 0, 351, 0, 10, 10},
    };
    for (const Case& c : cases) {
        Renderer r;
        r.scrollX = c.startX;
        r.scrollY = c.startY;
        r.blockX = r.blockY = 10;
        r.Scroll(c.dx, c.dy);
        EXPECT_EQ(r.scrollX, c.scrollX);
        EXPECT_EQ(r.scrollY, c.scrollY);
        EXPECT_EQ(r.blockX, c.blockX);
        EXPECT_EQ(r.blockY, c.blockY);
    }
}

TEST(RendererState, TeleportFlagsAndScene) {
    Renderer r;
    r.TeleportTo(1500, 1000);
    EXPECT_EQ(r.blockX, 187);
    EXPECT_EQ(r.blockY, 125);
    EXPECT_TRUE(r.dirty);
    // Division truncates towards zero: -9 / 8 gives -1, where rounding down would give -2.
    r.TeleportTo(-9, 0);
    EXPECT_EQ(r.blockX, -1);
    EXPECT_TRUE(r.RenderScene());
    EXPECT_FALSE(r.dirty);

    std::string log;
    {
        // The text is copied out while the capture exists, because the checks on it come after
        // this block.
        CapturedLog captured;
        r.SetRenderFlag(0, 0);
        r.SetRenderFlag(0, 1);
        r.SetRenderFlag(3, 1);
        log = captured.Text();
    }
    for (int mask : {0, 1, -1}) {
        EXPECT_EQ(r.GetRenderFlag(mask), 0);
    }
    r.renderFlags = 7;
    r.SetRenderFlag(0, 0);
    EXPECT_EQ(r.renderFlags, 1);
    // The message carries the source path, so moving Renderer.cpp changes the expected text.
    EXPECT_NE(log.find("Error (src/renderer/draw/Renderer.cpp,"), std::string::npos) << log;
    EXPECT_NE(log.find("Unknown render flag 3"), std::string::npos) << log;
}

}  // namespace
