/*
 * Checks the Texture image holder, the bilinear weight table and the SDLScreen surface by reading
 * their fields and pixel memory directly. The first Texture test compares the global texture_mem
 * with its value from before, because other live textures may already be counted in it. The first
 * screen test asks SDL for its dummy video driver, so no display is needed, but leaves a driver
 * already chosen in the environment in place.
 */
#include <gtest/gtest.h>

#include "CapturedLog.h"
#include "loaders/Texture.h"
#include "renderer/screen/SDLScreen.h"

namespace {

TEST(Texture, SurfacesAreCountedAndReleasedToTheStart) {
    int before = texture_mem;
    {
        Texture a, b, c;
        ASSERT_EQ(a.Create16(7, 3), 1);
        EXPECT_EQ(a.GetWidth(), 7);
        EXPECT_EQ(a.GetHeight(), 3);
        // Memory is counted by pitch, not width: 7 pixels of 16 bits take 14 bytes, but SDL may
        // pad each row.
        EXPECT_EQ(texture_mem - before, a.surface->pitch * 3);
        ASSERT_EQ(a.Create16(44, 44), 1);  // re-creating releases the first surface
        EXPECT_EQ(texture_mem - before, a.surface->pitch * 44);
        std::vector<uint32_t> px(4 * 2, 0xFF112233u);
        ASSERT_EQ(b.LoadFromData(px.data(), 4, 2, 32), 1);
        std::vector<uint16_t> px16 = {1, 2, 3, 4, 5, 6};
        ASSERT_EQ(c.LoadFromData16(px16.data(), 3, 2, 16), 1);
        // The pitch is in bytes, so half of it steps one row in 16-bit pixels; the second row of
        // the 3 x 2 image starts with 4.
        EXPECT_EQ(static_cast<uint16_t*>(c.surface->pixels)[c.surface->pitch / 2], 4);
        EXPECT_GT(texture_mem, before);
    }
    EXPECT_EQ(texture_mem, before);
}

TEST(Texture, FormatsMatchTheirUse) {
    Texture art, ground;
    ASSERT_EQ(art.Create16(2, 2), 1);
    EXPECT_EQ(art.surface->format->BitsPerPixel, 16);
    EXPECT_EQ(art.surface->format->Rmask, 0x7C00u);
    EXPECT_TRUE(art.surface->flags & SDL_SRCCOLORKEY);
    EXPECT_EQ(art.surface->format->colorkey, 0u);
    uint32_t px = 0x80402010u;
    ASSERT_EQ(ground.LoadFromData(&px, 1, 1, 32), 1);
    EXPECT_EQ(ground.surface->format->Rmask, 0x000000FFu);
    EXPECT_EQ(ground.surface->format->Amask, 0xFF000000u);
    EXPECT_EQ(*static_cast<uint32_t*>(ground.surface->pixels), px);
}

TEST(Texture, FailuresLeaveItEmpty) {
    CapturedLog log;
    Texture t;
    uint32_t px = 0;
    EXPECT_EQ(t.LoadFromData(&px, 1, 1, 16), 0);  // not 32 bits: no message
    EXPECT_EQ(t.GetWidth(), 0);
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(t.LoadFromFile("grass.bmp"), 0);
    EXPECT_NE(log.Text().find("Error loading texture: grass.bmp"), std::string::npos);
    EXPECT_EQ(t.Create16(-1, 5), 0);
    EXPECT_EQ(t.GetHeight(), 0);
}

TEST(BilinearTable, WeightsAreExact) {
    CalcBilinearTable();
    // Weights are products of 32nds: at 31,31 the first is 31 * 31 / 1024 = 0.9384765625 and the
    // last 1 / 1024. Such fractions are exact in a float, so plain equality holds.
    struct Case {
        int i, j;
        float w[4];
    } cases[] = {
        {0, 0, {0, 0, 0, 1}},
        {0, 16, {0, 0, 0.5f, 0.5f}},
        {16, 16, {0.25f, 0.25f, 0.25f, 0.25f}},
        {31, 31, {0.9384765625f, 0.0302734375f, 0.0302734375f, 0.0009765625f}},
    };
    for (const Case& c : cases) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(BilinearTable[c.i][c.j][k], c.w[k]) << c.i << "," << c.j << "," << k;
        }
    }
}

TEST(SDLScreen, InitMakesThe24BitPassSurface) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    SDLScreen screen;
    EXPECT_EQ(screen.Lock(), 0);  // nothing to lock yet
    screen.DrawSurface(nullptr, 0, 0);
    ASSERT_TRUE(screen.Init(1024, 1024, 32));
    ASSERT_NE(screen.surface, nullptr);
    EXPECT_EQ(screen.surface->w, 1024);
    EXPECT_EQ(screen.surface->format->BytesPerPixel, 3);
    EXPECT_EQ(screen.surface->pitch, 3072);
    EXPECT_EQ(screen.surface->format->Rmask, 0x0000FFu);

    // An image larger than the surface is clipped by the blit.
    SDL_Surface* big = SDL_CreateRGBSurface(SDL_SWSURFACE, 2000, 4, 24, 0xFF, 0xFF00, 0xFF0000, 0);
    SDL_FillRect(big, nullptr, 0x0A0B0C);
    // Only columns 1000 to 1023 and rows 1022 to 1023 land on the surface, so its very last pixel
    // must be painted.
    screen.DrawSurface(big, 1000, 1022);
    SDL_FreeSurface(big);
    const uint8_t* p = static_cast<const uint8_t*>(screen.surface->pixels);
    EXPECT_EQ(p[1023 * 3072 + 1023 * 3], 0x0C);  // red byte first
    screen.ClearScreen();
    EXPECT_EQ(p[1023 * 3072 + 1023 * 3], 0);
}

TEST(SDLScreen, ScheduledRedrawsRaiseTheFlagOnceDue) {
    SDLScreen screen;
    // The first redraw is due at once and raises the flag; the second must stay scheduled.
    screen.DoUpdate(0);
    screen.DoUpdate(100000);
    screen.CheckUpdate();
    EXPECT_TRUE(screen.updatePending);
    EXPECT_EQ(screen.scheduled.size(), 1u);
}

}  // namespace
