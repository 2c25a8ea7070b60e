#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "WorldTestUtil.h"
#include "loaders/Color555.h"
#include "renderer/kernels/Kernels.h"
#include "renderer/screen/SDLScreen.h"
#include "renderer/world/MapBlock.h"
#include "renderer/world/StretchMap.h"
#include "renderer/world/StretchMapCache.h"
#include "renderer/world/StretchedCellPainter.h"

namespace {

// Ground textures are 32-bit with red in the lowest byte and alpha in the highest.
struct Surface32 {
    explicit Surface32(SDL_Surface* surface) : s(surface) {}
    ~Surface32() { SDL_FreeSurface(s); }
    Surface32(const Surface32&) = delete;
    Surface32& operator=(const Surface32&) = delete;
    uint32_t At(int x, int y) const {
        uint32_t v;
        memcpy(&v, static_cast<const uint8_t*>(s->pixels) + y * s->pitch + 4 * x, 4);
        return v;
    }
    SDL_Surface* s;
};

SDL_Surface* MakeTexture(int size, uint32_t (*colourAt)(int x, int y, int size)) {
    SDL_Surface* t = SDL_CreateRGBSurface(SDL_SWSURFACE, size, size, 32, 0x000000FF, 0x0000FF00,
                                          0x00FF0000, 0xFF000000);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            uint32_t v = colourAt(x, y, size);
            memcpy(static_cast<uint8_t*>(t->pixels) + y * t->pitch + 4 * x, &v, 4);
        }
    }
    return t;
}

uint32_t Solid(int, int, int) {
    return 0xFFC89664;
}  // red 100, green 150, blue 200

// Quadrants: top-left red, top-right green, bottom-left blue, bottom-right white.
uint32_t Quadrants(int x, int y, int size) {
    bool right = x >= size / 2;
    bool bottom = y >= size / 2;
    if (!bottom) {
        return right ? 0xFF00FF00 : 0xFF0000FF;
    }
    return right ? 0xFFFFFFFF : 0xFFFF0000;
}

class StretchedCell : public testing::Test {
protected:
    void SetUp() override { CalcBilinearTable(); }
};

TEST_F(StretchedCell, FlatCellIs44By45AndDarkenedBy29) {
    int off = 0;
    int h = CalcStretchHeight(-22, 22, 0, off);
    EXPECT_EQ(off, -22);
    ASSERT_EQ(h, 45);
    Surface32 texture(MakeTexture(64, Solid));
    int lights[4] = {-29, -29, -29, -29};
    Surface32 image(GetStretchedSurface(-22, 22, 0, lights, texture.s, h, off));
    ASSERT_NE(image.s, nullptr);
    EXPECT_EQ(image.s->w, 44);
    EXPECT_EQ(image.s->h, 45);

    struct Column {
        int column, first, last;
    } const columns[] = {{0, 22, 22}, {22, 0, 44}, {43, 21, 23}};
    for (const Column& c : columns) {
        for (int y = 0; y < 45; ++y) {
            bool written = (image.At(c.column, y) >> 24) != 0;
            EXPECT_EQ(written, y >= c.first && y <= c.last) << c.column << "," << y;
        }
    }
    // Every column is one run around the middle row, every written pixel is the texture
    // colour with 29 taken from each channel and alpha kept.
    for (int x = 0; x < 44; ++x) {
        std::set<int> rows;
        for (int y = 0; y < 45; ++y) {
            uint32_t p = image.At(x, y);
            if (p >> 24) {
                rows.insert(y);
                ASSERT_EQ(p, 0xFFAB7947u) << x << "," << y;
            } else {
                ASSERT_EQ(p, 0u);
            }
        }
        ASSERT_FALSE(rows.empty()) << x;
        EXPECT_EQ(*rows.rbegin() - *rows.begin() + 1, static_cast<int>(rows.size())) << x;
        EXPECT_TRUE(rows.count(22)) << x;
    }
}

TEST_F(StretchedCell, TextureCornersLieOnTheDiamondCorners) {
    Surface32 texture(MakeTexture(64, Quadrants));
    int lights[4] = {0, 0, 0, 0};
    Surface32 image(GetStretchedSurface(-22, 22, 0, lights, texture.s, 45, -22));
    ASSERT_NE(image.s, nullptr);
    EXPECT_EQ(image.At(0, 22), 0xFFFF0000u);   // left corner: bottom-left texel
    EXPECT_EQ(image.At(22, 0), 0xFF0000FFu);   // top corner: top-left
    EXPECT_EQ(image.At(43, 22), 0xFF00FF00u);  // right corner: top-right
    EXPECT_EQ(image.At(22, 44), 0xFFFFFFFFu);  // bottom corner: bottom-right
}

TEST_F(StretchedCell, CornerLightsAreWeightedTowardTheirCorners) {
    Surface32 texture(MakeTexture(64, Solid));
    // Only the top corner is dark: the top pixel takes most of it, the left none.
    int lights[4] = {-40, 0, 0, 0};
    Surface32 image(GetStretchedSurface(-22, 22, 0, lights, texture.s, 45, -22));
    ASSERT_NE(image.s, nullptr);
    EXPECT_EQ(image.At(22, 0), 0xFFA3713Fu);  // 0.938 of -40 truncates to -37
    EXPECT_EQ(image.At(0, 22), 0xFFC89664u);
}

// Texels of scattered colours, every seventh one transparent.
uint32_t Scattered(int x, int y, int) {
    uint32_t v = static_cast<uint32_t>(x * 37 + y * 101 + 1) * 2654435761u;
    return (x + 2 * y) % 7 == 0 ? v & 0x00FFFFFFu : v | 0xFF000000u;
}

// A 5-5-5 texture (as the batch store keeps them) with colours of every bit pattern, bit 15
// set on some, and its 32-bit form.
struct TexturePair {
    SDL_Surface* rgb555;
    Surface32 rgba;

    explicit TexturePair(int size)
        : rgb555(SDL_CreateRGBSurface(SDL_SWSURFACE, size, size, 16, 0x7C00, 0x03E0, 0x001F, 0)),
          rgba(MakeTexture(size, Solid)) {
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                uint16_t c = static_cast<uint16_t>((x * 2654435761u + y * 40503u) >> 7);
                memcpy(static_cast<uint8_t*>(rgb555->pixels) + y * rgb555->pitch + 2 * x, &c, 2);
                uint32_t v = Color555ToRgba(c);
                memcpy(static_cast<uint8_t*>(rgba.s->pixels) + y * rgba.s->pitch + 4 * x, &v, 4);
            }
        }
    }
    ~TexturePair() { SDL_FreeSurface(rgb555); }
};

// The stretched-cell kernel of every instruction set (generic, SSE2 four texels at a time,
// AVX2 eight): each must draw the same bytes. A level the CPU lacks is skipped, not passed.
class CompositedCell : public testing::TestWithParam<kernels::Level> {
protected:
    void SetUp() override {
        CalcBilinearTable();
        if (!kernels::Supported(GetParam())) {
            GTEST_SKIP() << "this CPU lacks " << kernels::Name(GetParam());
        }
        forced.reset(new kernels::ScopedLevel(GetParam()));
    }
    void TearDown() override { forced.reset(); }

    std::unique_ptr<kernels::ScopedLevel> forced;
};

// Drawing a cell into a 24-bit target (wholly inside the clip rectangle, and cut by it on
// each side) gives the pixels of its stretched image where their alpha is not 0, lights
// past both ends of a channel included, and leaves the rest of the target as it was; from
// a 32-bit texture with transparent texels and from an opaque 5-5-5 one, with the cell's
// map in the narrow layout where its texture allows it (32 to 256 texels a side, a power
// of two) and in the wide one. The runs of the cells, cut or not, end in groups of every
// length short of a whole group.
TEST_P(CompositedCell, HoldsTheStretchedImagesOpaquePixels) {
    struct Case {
        int dTop, dBottom, dRight, size;
        int lights[4];
    } const cases[] = {{-22, 22, 0, 64, {0, 0, 0, 0}},
                       {-22, 22, 0, 128, {-29, -29, -29, -29}},
                       {-30, 10, -5, 64, {300, -300, 1000, -2000}},
                       {-2, 40, 17, 128, {-50, 10, 7, -13}},
                       {-40, 3, -20, 64, {30000, -30000, 20000, -20000}},
                       {-12, 30, 8, 128, {32767, 32767, 32767, 32767}},
                       {-25, 19, 3, 32, {-40, 25, 12, -7}},
                       {-20, 26, -6, 256, {17, -33, 60, 4}},
                       {-22, 22, 0, 16, {-40, 25, 12, -7}},
                       {-30, 10, -5, 96, {300, -300, 1000, -2000}},
                       {-2, 40, 17, 512, {-50, 10, 7, -13}}};
    const uint8_t background = 0x5A;
    std::set<int> tails;  // run lengths modulo 8
    for (const Case& c : cases) {
        int off = 0;
        int h = CalcStretchHeight(c.dTop, c.dBottom, c.dRight, off);
        Surface32 scattered(MakeTexture(c.size, Scattered));
        TexturePair opaque(c.size);
        StretchMap narrow, wide;
        BuildStretchMap(c.dTop, c.dBottom, c.dRight, c.size, c.size, h, off, &narrow);
        BuildStretchMap(c.dTop, c.dBottom, c.dRight, c.size, c.size, h, off, &wide,
                        StretchLayout::Wide);
        for (size_t r = 0; r < narrow.runCount; ++r) {
            tails.insert(narrow.runs[r].count % 8);
        }
        const Uint16 height = static_cast<Uint16>(h + 8);
        const SDL_Rect clips[] = {{0, 0, 64, height},
                                  {20, static_cast<Sint16>(h / 2), 20, static_cast<Uint16>(h)},
                                  {7, 0, 64, height},
                                  {0, 0, 30, height},
                                  {0, static_cast<Sint16>(h / 2), 64, height},
                                  {0, 0, 64, static_cast<Uint16>(h / 3)}};
        for (auto [texture, map] :
             {std::pair(scattered.s, &narrow), std::pair(scattered.s, &wide),
              std::pair(opaque.rgb555, &narrow), std::pair(opaque.rgb555, &wide)}) {
            int lights[4] = {c.lights[0], c.lights[1], c.lights[2], c.lights[3]};
            Surface32 image(
                GetStretchedSurface(c.dTop, c.dBottom, c.dRight, lights, texture, h, off));
            ASSERT_NE(image.s, nullptr);
            for (SDL_Rect clip : clips) {
                SDL_Surface* target = SDL_CreateRGBSurface(SDL_SWSURFACE, 64, h + 8, 24, 0x0000FF,
                                                           0x00FF00, 0xFF0000, 0);
                ASSERT_NE(target, nullptr);
                memset(target->pixels, background, static_cast<size_t>(target->pitch) * target->h);
                SDL_SetClipRect(target, &clip);
                CompositeStretched(*map, TexelSource(texture), lights, target, 5, 3);
                for (int y = 0; y < target->h; ++y) {
                    for (int x = 0; x < target->w; ++x) {
                        const uint8_t* p =
                            static_cast<uint8_t*>(target->pixels) + y * target->pitch + 3 * x;
                        bool inCell = x >= 5 && x < 5 + CELL_WIDTH && y >= 3 && y < 3 + h;
                        bool inClip = x >= clip.x && x < clip.x + clip.w && y >= clip.y &&
                                      y < clip.y + clip.h;
                        uint32_t want = 0x5A5A5A;
                        if (inCell && inClip && (image.At(x - 5, y - 3) >> 24) != 0) {
                            want = image.At(x - 5, y - 3) & 0xFFFFFF;
                        }
                        uint32_t got = p[0] | p[1] << 8 | p[2] << 16;
                        ASSERT_EQ(got, want)
                            << c.dTop << " " << c.size << " " << texture->format->BitsPerPixel
                            << "-bit, " << (map->places ? "narrow" : "wide") << " map, clip "
                            << clip.x << "," << clip.y << " " << clip.w << "x" << clip.h << " at "
                            << x << "," << y;
                    }
                }
                SDL_FreeSurface(target);
            }
        }
    }
    EXPECT_EQ(tails.size(), 8u);
}

INSTANTIATE_TEST_SUITE_P(Kernels, CompositedCell,
                         testing::Values(kernels::Level::Generic, kernels::Level::Sse2,
                                         kernels::Level::Avx2),
                         [](const testing::TestParamInfo<kernels::Level>& tested) {
                             return std::string(kernels::Name(tested.param));
                         });

// The 24-bit pixels a cell drawn by `draw` leaves in a target prefilled with 0x5A.
template <class Draw>
std::vector<uint8_t> DrawnPixels(const SDL_Rect& clip, int h, Draw draw) {
    SDL_Surface* target =
        SDL_CreateRGBSurface(SDL_SWSURFACE, 64, h + 8, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0);
    memset(target->pixels, 0x5A, static_cast<size_t>(target->pitch) * target->h);
    SDL_Rect c = clip;
    SDL_SetClipRect(target, &c);
    draw(target);
    const uint8_t* p = static_cast<const uint8_t*>(target->pixels);
    std::vector<uint8_t> pixels(p, p + static_cast<size_t>(target->pitch) * target->h);
    SDL_FreeSurface(target);
    return pixels;
}

// Ground textures kept as 5-5-5 draw exactly what their 32-bit form draws: composited (lit
// four ways, the cell whole or cut by the clip on each side), through the cache of evenly
// lit cells, and as a stretched image.
TEST_F(StretchedCell, A555TextureDrawsWhatIts32BitFormDraws) {
    struct Case {
        int dTop, dBottom, dRight, size;
        int lights[4];
    } const cases[] = {{-22, 22, 0, 64, {-29, -29, -29, -29}},
                       {-30, 10, -5, 128, {300, -300, 1000, -2000}},
                       {-2, 40, 17, 64, {-50, 10, 7, -13}},
                       {-12, 30, 8, 128, {12, 12, 12, 12}}};
    for (const Case& c : cases) {
        int off = 0;
        const int h = CalcStretchHeight(c.dTop, c.dBottom, c.dRight, off);
        TexturePair texture(c.size);
        int lights[4] = {c.lights[0], c.lights[1], c.lights[2], c.lights[3]};
        StretchMap map;
        BuildStretchMap(c.dTop, c.dBottom, c.dRight, c.size, c.size, h, off, &map);
        const Uint16 height = static_cast<Uint16>(h + 8);
        const SDL_Rect clips[] = {{0, 0, 64, height},
                                  {7, 0, 64, height},
                                  {0, 0, 30, height},
                                  {0, static_cast<Sint16>(h / 2), 64, height},
                                  {0, 0, 64, static_cast<Uint16>(h / 3)}};
        for (const SDL_Rect& clip : clips) {
            SCOPED_TRACE(testing::Message() << c.dTop << " " << c.size << " clip " << clip.x << ","
                                            << clip.y << " " << clip.w << "x" << clip.h);
            auto composite = [&](SDL_Surface* texels) {
                return DrawnPixels(clip, h, [&](SDL_Surface* target) {
                    CompositeStretched(map, TexelSource(texels), lights, target, 5, 3);
                });
            };
            auto painted = [&](SDL_Surface* texels) {
                return DrawnPixels(clip, h, [&](SDL_Surface* target) {
                    StretchedCellPainter painter;
                    painter.Draw(map, c.dTop, c.dBottom, c.dRight, 1, 0, TexelSource(texels),
                                 lights, target, 5, 3);
                });
            };
            EXPECT_EQ(composite(texture.rgb555), composite(texture.rgba.s));
            EXPECT_EQ(painted(texture.rgb555), painted(texture.rgba.s));
            EXPECT_EQ(painted(texture.rgb555), composite(texture.rgba.s));
        }
        Surface32 narrow(
            GetStretchedSurface(c.dTop, c.dBottom, c.dRight, lights, texture.rgb555, h, off));
        Surface32 wide(
            GetStretchedSurface(c.dTop, c.dBottom, c.dRight, lights, texture.rgba.s, h, off));
        ASSERT_NE(narrow.s, nullptr);
        ASSERT_NE(wide.s, nullptr);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < CELL_WIDTH; ++x) {
                ASSERT_EQ(narrow.At(x, y), wide.At(x, y)) << x << "," << y;
            }
        }
    }
}

TEST_F(StretchedCell, NoImageForSteepCellsEmptyHeightOrMissingTexture) {
    Surface32 texture(MakeTexture(64, Solid));
    int lights[4] = {0, 0, 0, 0};
    // Top corner below the bottom corner on screen.
    EXPECT_EQ(GetStretchedSurface(4, 2, 0, lights, texture.s, 10, 0), nullptr);
    EXPECT_EQ(GetStretchedSurface(-22, 22, 0, lights, texture.s, 0, -22), nullptr);
    EXPECT_EQ(GetStretchedSurface(-22, 22, 0, lights, nullptr, 45, -22), nullptr);
    // Colour-keyed 16-bit surfaces are art, not ground textures.
    SDL_Surface* art = SDL_CreateRGBSurface(SDL_SWSURFACE, 64, 64, 16, 0x7C00, 0x03E0, 0x001F, 0);
    SDL_SetColorKey(art, SDL_SRCCOLORKEY, 0);
    EXPECT_EQ(GetStretchedSurface(-22, 22, 0, lights, art, 45, -22), nullptr);
    SDL_FreeSurface(art);
}

// The pixels of a map, each as row, column, texel offset and weights, in order.
std::vector<std::array<int, 4>> Texels(const StretchMap& map) {
    std::vector<std::array<int, 4>> texels;
    map.ForEachTexel([&](int row, int column, uint32_t offset, uint16_t weights) {
        texels.push_back({row, column, static_cast<int>(offset), weights});
    });
    return texels;
}

// Maps of textures 32 to 256 texels a side (a power of two), their rows one after another,
// are built in the narrow layout and give each pixel the texel and weights the wide layout
// gives it; other textures are mapped in the wide layout.
TEST_F(StretchedCell, NarrowMapsGiveTheTexelsAndWeightsOfWideOnes) {
    struct Case {
        int size, rowTexels;
        bool narrow;
    } const cases[] = {{32, 32, true},  {64, 64, true},  {128, 128, true},  {256, 256, true},
                       {16, 16, false}, {96, 96, false}, {512, 512, false}, {64, 72, false}};
    const std::array<int, 3> shapes[] = {{-22, 22, 0}, {-30, 10, -5}, {-2, 40, 17},
                                         {-90, 90, 0}, {0, 0, 0},     {-40, 3, -20}};
    for (const Case& c : cases) {
        for (auto [dTop, dBottom, dRight] : shapes) {
            SCOPED_TRACE(testing::Message() << c.size << " " << c.rowTexels << " shape " << dTop
                                            << " " << dBottom << " " << dRight);
            int off = 0;
            const int h = CalcStretchHeight(dTop, dBottom, dRight, off);
            StretchMap best, wide;
            BuildStretchMap(dTop, dBottom, dRight, c.size, c.rowTexels, h, off, &best);
            BuildStretchMap(dTop, dBottom, dRight, c.size, c.rowTexels, h, off, &wide,
                            StretchLayout::Wide);
            EXPECT_EQ(best.places != nullptr, c.narrow);
            EXPECT_EQ(wide.places, nullptr);
            EXPECT_EQ(Texels(best), Texels(wide));
        }
    }
}

// The cache keeps its maps one after another in a bounded arena and starts over when it
// is full: maps of shapes of different sizes, of both layouts, asked for round after round
// from an arena that holds only a few, and one larger than the whole arena, each come out
// as a map built alone does, whether just built, found, or built again after a start-over.
TEST_F(StretchedCell, CachedMapsAreTheMapsBuiltAloneAcrossStartOvers) {
    struct Shape {
        int dTop, dBottom, dRight, size;
    } const shapes[] = {{-22, 22, 0, 64},  {-22, 22, 0, 128}, {-30, 10, -5, 64},
                        {-2, 40, 17, 128}, {-40, 3, -20, 64}, {0, 0, 0, 64},
                        {-12, 30, 8, 128}, {-90, 90, 0, 64},  {-300, 300, 40, 128},
                        {-22, 22, 0, 64},  {-30, 10, -5, 96}, {-22, 22, 0, 512}};
    StretchMapCache cache(20000);  // a level cell takes about 2,400 bytes, or 4,400 if wide
    for (int round = 0; round < 3; ++round) {
        for (const Shape& c : shapes) {
            int off = 0;
            int h = CalcStretchHeight(c.dTop, c.dBottom, c.dRight, off);
            StretchMap alone;
            BuildStretchMap(c.dTop, c.dBottom, c.dRight, c.size, c.size, h, off, &alone);
            const StretchMap& cached = cache.Get(c.dTop, c.dBottom, c.dRight, c.size, c.size);
            EXPECT_EQ(cached.height, h);
            ASSERT_EQ(Texels(cached), Texels(alone))
                << "round " << round << " shape " << c.dTop << " " << c.dBottom << " " << c.dRight
                << " " << c.size;
        }
    }
}

// Thousands of shapes in one arena: the index grows past its first size many times over,
// and every shape asked for again comes back as its own map.
TEST_F(StretchedCell, EveryShapeOfAFullIndexFindsItsOwnMap) {
    StretchMapCache cache;
    auto shapeOf = [](int k) { return std::array<int, 3>{-1 - k % 60, 1 + k / 60, k % 7 - 3}; };
    const int shapes = 3000;
    for (int k = 0; k < shapes; ++k) {
        auto [dTop, dBottom, dRight] = shapeOf(k);
        cache.Get(dTop, dBottom, dRight, 64, 64);
    }
    ASSERT_EQ(cache.Count(), static_cast<size_t>(shapes));
    for (int k = shapes - 1; k >= 0; k -= 7) {
        auto [dTop, dBottom, dRight] = shapeOf(k);
        int off = 0;
        int h = CalcStretchHeight(dTop, dBottom, dRight, off);
        StretchMap alone;
        BuildStretchMap(dTop, dBottom, dRight, 64, 64, h, off, &alone);
        ASSERT_EQ(Texels(cache.Get(dTop, dBottom, dRight, 64, 64)), Texels(alone)) << k;
    }
    EXPECT_EQ(cache.Count(), static_cast<size_t>(shapes));
}

// Drawing threads sharing one table of maps: each thread asks for the same shapes in an
// order of its own, twice, with room for all of them, with an arena that fills after a
// few maps, and with a table of a few slots; past the shared room, each thread's own
// cache builds the rest. Every map comes out as a map built alone does (the thread
// sanitizer run checks the hand-over).
TEST(SharedStretchMaps, EveryThreadGetsTheMapsBuiltAlone) {
    struct Room {
        size_t arenaBytes, shapes, expectShared;
    } const rooms[] = {{SharedStretchMaps::DEFAULT_ARENA_BYTES, 1024, 600},
                       {20000, 1024, 0},
                       {SharedStretchMaps::DEFAULT_ARENA_BYTES, 4, 4}};
    const int shapes = 600;
    auto shapeOf = [](int k) {
        return std::array<int, 4>{-1 - k % 50, 1 + k / 50, k % 9 - 4, k % 2 ? 128 : 64};
    };
    std::vector<std::vector<std::array<int, 4>>> alone(shapes);
    for (int k = 0; k < shapes; ++k) {
        auto [dTop, dBottom, dRight, size] = shapeOf(k);
        int off = 0;
        int h = CalcStretchHeight(dTop, dBottom, dRight, off);
        StretchMap map;
        BuildStretchMap(dTop, dBottom, dRight, size, size, h, off, &map);
        alone[static_cast<size_t>(k)] = Texels(map);
    }
    for (const Room& room : rooms) {
        SharedStretchMaps shared(room.arenaBytes, room.shapes);
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t) {
            threads.emplace_back([&, t] {
                StretchMapCache own;
                for (int n = 0; n < 2 * shapes; ++n) {
                    const int k = (n * (7 + 4 * t) + t) % shapes;  // 7, 11, 15: all shapes
                    auto [dTop, dBottom, dRight, size] = shapeOf(k);
                    const StretchMap& map = own.Get(dTop, dBottom, dRight, size, size, &shared);
                    wrong += Texels(map) != alone[static_cast<size_t>(k)];
                }
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        EXPECT_EQ(wrong.load(), 0) << room.arenaBytes << " " << room.shapes;
        if (room.expectShared) {
            EXPECT_EQ(shared.Count(), room.expectShared);
        }
    }
}

TEST(LightenPixel, ClampsEachColourChannelAndKeepsAlpha) {
    struct Case {
        unsigned pixel;
        short delta;
        unsigned expected;
    } const cases[] = {
        {0x7F14FA14u, -29, 0x7F00DD00u},
        {0x01FA0AFAu, 10, 0x01FF14FFu},
        {0xFF000000u, 300, 0xFFFFFFFFu},
        {0x00FFFFFFu, -300, 0x00000000u},
    };
    for (const Case& c : cases) {
        unsigned p = c.pixel;
        LightenPixel(&p, c.delta);
        EXPECT_EQ(p, c.expected) << std::hex << c.pixel << " " << std::dec << c.delta;
    }
}

// A world with one texture (id 1, solid), land art for ids 1 and 2 and no texture for 2.
class TerrainWorld : public testing::Test {
protected:
    void SetUp() override {
        CalcBilinearTable();
        world.texmaps.AddSolid(1, 64, Rgb555(10, 20, 30));
        world.AddLandArt(1, Rgb555(31, 0, 0));
        world.AddLandArt(2, Rgb555(0, 31, 0));
        world.Load();
    }
    WorldGlobals world;
    const TestSurface::Rgb darkened{Expand5(10) - 29, Expand5(20) - 29, Expand5(30) - 29};
    const TestSurface::Rgb landArt1{Expand5(31), 0, 0};
    const TestSurface::Rgb landArt2{0, Expand5(31), 0};
};

TEST_F(TerrainWorld, FlatTexturedCellIsTheTextureDarkenedBy29) {
    world.map->FillBlock(0, 0, 1, 0);
    cMapblock block;
    block.Generate(0, 0, world.Images());
    TestSurface target;
    block.RenderGround(world.Context(), 100, 300, target.surface, nullptr);
    // Centres of cells (0, 0), (7, 7) and (3, 5): 22 (x - y + 7) + 22, 22 (x + y) - 196 + 22.
    EXPECT_EQ(target.At(100 + 176, 300 - 174), darkened);
    EXPECT_EQ(target.At(100 + 176, 300 + 134), darkened);
    EXPECT_EQ(target.At(100 + 132, 300 + 2), darkened);
}

TEST_F(TerrainWorld, MissingTextureDrawsFlatLandArtForGood) {
    world.map->FillBlock(0, 0, 1, 0);
    world.map->SetCell(2, 2, 2, 0);  // land art 2 has no ground texture
    cMapblock block;
    block.Generate(0, 0, world.Images());
    for (int pass = 0; pass < 2; ++pass) {
        TestSurface target;
        block.RenderGround(world.Context(), 0, 300, target.surface, nullptr);
        // Cell (2, 2): box left 154, top 22 * 4 - 196 = -108.
        EXPECT_EQ(target.At(176, 300 - 86), landArt2) << pass;
        EXPECT_EQ(target.At(160, 300 - 86), landArt2) << pass;
        for (const cEntity* e : block.Objects()) {
            if (e->x == 2 && e->y == 2) {
                EXPECT_EQ(static_cast<const cGroundObject*>(e)->stretched, 0);
            } else {
                EXPECT_EQ(static_cast<const cGroundObject*>(e)->stretched, 1);
            }
        }
    }
}

// By the tile data's texture ids: tile 2 takes texture 1, tile 1 names none (0) and is
// drawn flat from its land art without being stretched.
TEST_F(TerrainWorld, TextureIdsOfTheTileDataChooseTheGroundTexture) {
    world.map->FillBlock(0, 0, 1, 0);
    world.map->SetCell(2, 2, 2, 0);
    std::vector<uint16_t> ids(0x4000, 0);
    ids[2] = 1;
    cMapblock block;
    block.Generate(0, 0, world.Images(), LandTextures(ids));
    for (const cEntity* e : block.Objects()) {
        EXPECT_EQ(static_cast<const cGroundObject*>(e)->stretched, e->x == 2 && e->y == 2)
            << e->x << "/" << e->y;
    }
    TestSurface target;
    block.RenderGround(world.Context(), 0, 300, target.surface, nullptr);
    EXPECT_EQ(target.At(176, 300 - 86), darkened);   // cell (2, 2)
    EXPECT_EQ(target.At(176, 300 - 174), landArt1);  // cell (0, 0)
    EXPECT_EQ(target.At(176, 300 + 134), landArt1);  // cell (7, 7)
}

TEST_F(TerrainWorld, SteepCellFallsBackToFlatLandArt) {
    world.map->FillBlock(0, 0, 1, 0);
    // The bottom corner of cell (7, 7), from block (1, 1), 12 units above its top corner.
    world.map->SetCell(8, 8, 1, 12);
    cMapblock block;
    block.Generate(0, 0, world.Images());
    TestSurface target;
    block.RenderGround(world.Context(), 0, 300, target.surface, nullptr);
    // Cell (7, 7): box left 154, top 22 * 14 - 196 = 112; its centre.
    EXPECT_EQ(target.At(176, 300 + 134), landArt1);
    EXPECT_EQ(target.At(160, 300 + 134), landArt1);
    EXPECT_EQ(target.At(176, 300 - 174), darkened);  // cell (0, 0) stays textured
}

TEST_F(TerrainWorld, BlocksAreCulledAtTheEdgeOfThe1024Area) {
    world.map->FillBlock(0, 0, 1, 0);
    cMapblock block;
    block.Generate(0, 0, world.Images());
    struct Case {
        int ox, oy;
        bool drawn;
    } const cases[] = {
        {1023, 500, true},
        {1024, 500, false},
        {500, 1023 + 196, true},
        {500, 1024 + 196, false},
    };
    for (const Case& c : cases) {
        for (bool statics : {false, true}) {
            TestSurface target(1500, 1500);
            if (statics) {
                block.RenderStatics(world.Context(), c.ox, c.oy, target.surface, nullptr,
                                    KIND_GROUND);
            } else {
                block.RenderGround(world.Context(), c.ox, c.oy, target.surface, nullptr);
            }
            EXPECT_EQ(!target.Blank(), c.drawn) << c.ox << "," << c.oy << " statics " << statics;
        }
    }
}

TEST_F(TerrainWorld, CullingKeepsASlopeReachingBelowTheBlockBounds) {
    world.map->FillBlock(0, 0, 1, 0);
    world.map->SetCell(8, 8, 1, -20);  // bottom corner of cell (7, 7), from block (1, 1)
    cMapblock block;
    block.Generate(0, 0, world.Images());
    const SDL_Rect& b = block.GetBoundsRect();
    ASSERT_EQ(b.y + b.h, 156);  // the measured bounds end above the valley
    TestSurface target;
    block.RenderGround(world.Context(), 100, -200, target.surface, nullptr);
    // The valley's bottom corner lies at 22 * 16 + 80 - 196 = 236, that is y 36 here.
    EXPECT_NE(target.At(100 + 176, 30), (TestSurface::Rgb{0, 0, 0}));
    EXPECT_NE(target.At(100 + 176, 0), (TestSurface::Rgb{0, 0, 0}));
}

TEST_F(TerrainWorld, ClipSkipsStretchedCellsThatDoNotTouchIt) {
    world.map->FillBlock(0, 0, 1, 0);
    cMapblock block;
    block.Generate(0, 0, world.Images());
    // Cell (0, 0) occupies x 154..198, y -196..-151 at offset 0; with oy 300 its top row is 104.
    SDL_Rect touching = {150, 60, 4, 44};  // ends exactly at the cell's left edge and top
    SDL_Rect apart = {100, 10, 10, 10};
    TestSurface a, c;
    block.RenderGround(world.Context(), 0, 300, a.surface, &touching);
    block.RenderGround(world.Context(), 0, 300, c.surface, &apart);
    EXPECT_EQ(a.At(176, 300 - 174), darkened);
    EXPECT_TRUE(c.Blank());
}

}  // namespace
