#include <gtest/gtest.h>

#include "WorldTestUtil.h"
#include "renderer/world/MapBlock.h"

namespace {

using Rgb = TestSurface::Rgb;

// Block (0, 0): flat land of tile 1 (red land art, no ground texture) and one static
// 30 x 100 (blue) at cell (0, 0), z 0.
class StaticsWorld : public testing::Test {
protected:
    void SetUp() override {
        world.AddLandArt(1, Rgb555(31, 0, 0));
        world.AddStaticArt(0x300, 30, 100, Rgb555(0, 0, 31));
        world.Load();
        world.map->FillBlock(0, 0, 1, 0);
        world.map->AddStatic(0, 0, 0, 0x300);
        block.Generate(0, 0, world.Images());
    }
    WorldGlobals world;
    cMapblock block;
    const Rgb land{Expand5(31), 0, 0};
    const Rgb blue{0, 0, Expand5(31)};
    const Rgb black{0, 0, 0};
};

TEST_F(StaticsWorld, StaticIsDrawnWithItsLeftEdgeAtTheCellAndBottomAtTheAnchor) {
    TestSurface target;
    block.RenderStatics(world.Context(), 100, 300, target.surface, nullptr, KIND_STATIC);
    // Top-left at (22 * 7 + 100, -154 - 100 + 300).
    struct Probe {
        int x, y;
        bool inside;
    } const probes[] = {
        {254, 46, true},  {283, 145, true},  {253, 46, false},
        {254, 45, false}, {284, 100, false}, {254, 146, false},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(target.At(p.x, p.y), p.inside ? blue : black) << p.x << "," << p.y;
    }
}

TEST_F(StaticsWorld, KindMaskChoosesWhatIsDrawnInListOrder) {
    // (276, 130) lies in the static and in the diamond of cell (0, 0); (276, 200) only in
    // the diamond of cell (2, 2).
    struct Case {
        int kinds;
        Rgb inStatic;
        Rgb landOnly;
    } const cases[] = {
        {KIND_STATIC, blue, black},
        {KIND_GROUND, land, land},
        {KIND_GROUND | KIND_STATIC | KIND_CHARACTER, blue, land},
    };
    for (const Case& c : cases) {
        TestSurface target;
        block.RenderStatics(world.Context(), 100, 300, target.surface, nullptr, c.kinds);
        EXPECT_EQ(target.At(276, 130), c.inStatic) << c.kinds;
        EXPECT_EQ(target.At(276, 200), c.landOnly) << c.kinds;
    }
}

TEST_F(StaticsWorld, ClipRectanglesThatTouchAnEdgeStillDraw) {
    // The static's destination is (254, 46, 30, 100).
    struct Case {
        SDL_Rect clip;
        bool drawn;
    } const cases[] = {
        {{200, 0, 54, 500}, true},                              // ends exactly at the left edge
        {{200, 0, 53, 500}, false},                             // one pixel short
        {{284, 0, 10, 500}, true},                              // starts exactly at the right edge
        {{285, 0, 10, 500}, false}, {{0, 146, 500, 10}, true},  // starts exactly at the bottom edge
        {{0, 147, 500, 10}, false}, {{0, 0, 500, 46}, true},    // ends exactly at the top edge
    };
    for (const Case& c : cases) {
        TestSurface target;
        SDL_Rect clip = c.clip;
        block.RenderStatics(world.Context(), 100, 300, target.surface, &clip, KIND_STATIC);
        EXPECT_EQ(target.At(260, 100) == blue, c.drawn)
            << c.clip.x << "," << c.clip.y << "," << c.clip.w << "," << c.clip.h;
    }
}

TEST(StaticsDraw, BlackPixelsAreOpaqueAndZeroIsTransparent) {
    WorldGlobals world;
    std::vector<uint16_t> pixels(8 * 8, Rgb555(0, 31, 0));
    pixels[3 * 8 + 3] = 0x8000;  // black, but not the colour key
    pixels[5 * 8 + 5] = 0;       // transparent
    world.art.AddStatic(0x310, 8, 8, pixels);
    world.Load();
    world.map->AddStatic(0, 0, 0, 0x310);
    cMapblock block;
    block.Generate(0, 0, world.Images());
    TestSurface target;
    SDL_FillRect(target.surface, nullptr, SDL_MapRGB(target.surface->format, 50, 60, 70));
    block.RenderStatics(world.Context(), 0, 300, target.surface, nullptr, KIND_STATIC);
    // Top-left at (154, -154 - 8 + 300).
    EXPECT_EQ(target.At(154, 138), (Rgb{0, Expand5(31), 0}));
    EXPECT_EQ(target.At(157, 141), (Rgb{0, 0, 0}));
    EXPECT_EQ(target.At(159, 143), (Rgb{50, 60, 70}));
}

TEST(StaticsDraw, GetBoundsIsTheTrueUnion) {
    WorldGlobals world;
    world.Load();
    cMapblock block;  // bounds (0, -196, 352, 352)
    block.Generate(0, 0, world.Images());
    struct Case {
        SDL_Rect start;
        int ox, oy;
        SDL_Rect expected;
    } const cases[] = {
        {{0, 0, 0, 0}, 10, 20, {0, -176, 362, 352}},
        // The block lies left of and above the rectangle, which reaches further right and
        // down: both far edges are kept.
        {{100, 100, 1000, 1000}, 0, 0, {0, -196, 1100, 1296}},
        {{-500, -500, 10, 10}, 0, 0, {-500, -500, 852, 656}},
    };
    for (const Case& c : cases) {
        SDL_Rect r = c.start;
        block.GetBounds(&r, c.ox, c.oy);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.w, c.expected.w);
        EXPECT_EQ(r.h, c.expected.h);
    }
}

}  // namespace
