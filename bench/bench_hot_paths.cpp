// Micro benchmarks of the drawing hot paths on the sample world.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/Config.h"
#include "batch/BatchPasses.h"
#include "legacy/Game.h"
#include "loaders/MapTypes.h"
#include "loaders/Texture.h"
#include "loaders/UOMap.h"
#include "output/BitmapOutput.h"
#include "output/BmpSink.h"
#include "renderer/kernels/Kernels.h"
#include "renderer/screen/SDLScreen.h"
#include "renderer/world/DrawContext.h"
#include "renderer/world/MapBlock.h"
#include "renderer/world/StretchMap.h"
#include "renderer/world/TextureBuffer.h"
#include "writer/MapWriter.h"
#include "writer/WorldGen.h"

namespace {

const int REGION_X = 304;
const int REGION_Y = 124;
const int REGION_SIZE = 8;

// The sample world around a hilly region, loaded once through Game like a run does.
struct World {
    World() {
        char pattern[] = "/tmp/varnel-bench-XXXXXX";
        dir = mkdtemp(pattern);
        writer::WorldOptions o;
        o.outDir = dir;
        o.blockX = REGION_X - 1;
        o.blockY = REGION_Y - 1;
        o.blocksWide = o.blocksHigh = REGION_SIZE + 2;
        writer::GenerateWorld(o);
        nConfig::mulpath = dir;
        SDLscreen = new SDLScreen();
        SDLscreen->surface =
            SDL_CreateRGBSurface(SDL_SWSURFACE, 1024, 1024, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0);
        pGame.Init();
    }
    ~World() {
        pGame.DeInit();
        delete SDLscreen;
        SDLscreen = nullptr;
        std::filesystem::remove_all(dir);
    }
    std::string dir;
};

World& TheWorld() {
    static World world;
    return world;
}

// A 24-bit pass surface like the driver's.
SDL_Surface* PassSurface() {
    TheWorld();
    return SDLscreen->surface;
}

SDL_Surface* Texture32(int size) {
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, size, size, 32, 0x000000FF, 0x0000FF00,
                                          0x00FF0000, 0xFF000000);
    uint32_t* p = static_cast<uint32_t*>(s->pixels);
    for (int i = 0; i < size * size; ++i) {
        p[i] = 0xFF000000u | (i * 2654435761u >> 8);
    }
    return s;
}

// The opaque 5-5-5 form the batch image store keeps ground textures in.
SDL_Surface* Texture555(int size) {
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, size, size, 16, 0x7C00, 0x03E0, 0x001F, 0);
    uint16_t* p = static_cast<uint16_t*>(s->pixels);
    for (int i = 0; i < size * size; ++i) {
        p[i] = static_cast<uint16_t>((i * 2654435761u >> 8) & 0x7FFF);
    }
    return s;
}

// Shapes: flat, a gentle slope and a cliff-like one.
const int kShapes[][3] = {{-22, 22, 0}, {-30, 18, -4}, {-60, 40, 20}};

void BM_StretchedCellBuild(benchmark::State& state) {
    const int* d = kShapes[state.range(0)];
    int size = static_cast<int>(state.range(1));
    int off = 0;
    int h = CalcStretchHeight(d[0], d[1], d[2], off);
    StretchMap map;
    for (auto _ : state) {
        BuildStretchMap(d[0], d[1], d[2], size, size, h, off, &map);
        benchmark::DoNotOptimize(map.texels);
    }
}
BENCHMARK(BM_StretchedCellBuild)->ArgsProduct({{0, 1, 2}, {64, 128}});

// Arguments: shape, texture size, bytes a texel (4, or 2 for 5-5-5), texels lit at a time
// (4 with the SSE2 kernels, 8 with the AVX2 ones), bytes a texel of the map (2 narrow, 4
// wide).
void BM_StretchedCellComposite(benchmark::State& state) {
    const int* d = kShapes[state.range(0)];
    int size = static_cast<int>(state.range(1));
    const kernels::Level level = state.range(3) == 8 ? kernels::Level::Avx2 : kernels::Level::Sse2;
    if (!kernels::Supported(level)) {
        state.SkipWithError("this CPU lacks the instruction set");
        return;
    }
    const kernels::ScopedLevel forced(level);
    SDL_Surface* texture = state.range(2) == 2 ? Texture555(size) : Texture32(size);
    SDL_Surface* target = PassSurface();
    int off = 0;
    const int h = CalcStretchHeight(d[0], d[1], d[2], off);
    StretchMap map;
    BuildStretchMap(d[0], d[1], d[2], size, size, h, off, &map,
                    state.range(4) == 4 ? StretchLayout::Wide : StretchLayout::Best);
    const int lights[4] = {-10, 5, -30, 10};
    size_t pixels = 0;
    for (auto _ : state) {
        CompositeStretched(map, TexelSource(texture), lights, target, 500, 500);
        pixels += map.texelCount;
    }
    state.counters["px/s"] =
        benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
    SDL_FreeSurface(texture);
}
BENCHMARK(BM_StretchedCellComposite)->ArgsProduct({{0, 1, 2}, {64, 128}, {4, 2}, {4, 8}, {2, 4}});

// A static image as the renderer draws it: transparent margins of varying width around
// an opaque inside with a few transparent pixels.
void BM_StaticBlit(benchmark::State& state) {
    int w = 44, h = static_cast<int>(state.range(0));
    std::vector<uint16_t> art(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const int margin = y * 7 % (w / 3);
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            const bool keyed = x < margin || x >= w - margin || i % 29 == 0;
            art[i] = keyed ? 0 : static_cast<uint16_t>(0x4210 + i);
        }
    }
    Texture t;
    t.LoadFromData16(art.data(), w, h, 16);
    SDL_Surface* target = PassSurface();
    for (auto _ : state) {
        BlitWhole(t.surface, target, 501, 500);
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_StaticBlit)->Arg(44)->Arg(120);

void BM_GenerateBlock(benchmark::State& state) {
    TheWorld();
    int i = 0;
    for (auto _ : state) {
        cMapblock block;
        block.Generate(REGION_X + i % REGION_SIZE, REGION_Y + (i / REGION_SIZE) % REGION_SIZE,
                       &pGame.View()->images);
        benchmark::DoNotOptimize(block.Objects().size());
        ++i;
    }
}
BENCHMARK(BM_GenerateBlock);

// One whole block drawn into the pass: all its terrain, then its statics.
void BM_DrawBlock(benchmark::State& state) {
    SDL_Surface* target = PassSurface();
    DrawContext& view = *pGame.View();
    cMapblock block;
    block.Generate(REGION_X + 3, REGION_Y + 3, &view.images);
    for (auto _ : state) {
        block.RenderGround(view, 300, 300, target, nullptr);
        if (state.range(0)) {
            block.RenderStatics(view, 300, 300, target, nullptr, KIND_STATIC);
        }
    }
}
BENCHMARK(BM_DrawBlock)->Arg(0)->Arg(1);

void BM_ReducePass(benchmark::State& state) {
    SDL_Surface* surface = PassSurface();
    int detail = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<uint8_t> reduced = ReduceImage(static_cast<const uint8_t*>(surface->pixels),
                                                   surface->pitch, 1024, 1024, detail);
        benchmark::DoNotOptimize(reduced.data());
    }
}
BENCHMARK(BM_ReducePass)->Arg(1)->Arg(4);

// The rows of one pass put into the strip of a 4-pass-wide image and written out as BMP.
void BM_WritePassRows(benchmark::State& state) {
    SDL_Surface* surface = PassSurface();
    PassGeometry g = ComputeGeometry(4 * 1024, 1024, 0);
    std::vector<uint8_t> strip(StripPitch(g) * PassHeight(g, 0));
    BmpSink out(TheWorld().dir + "/rows.bmp");
    out.Begin(g.width, g.height);
    for (auto _ : state) {
        for (int j = 0; j < 4; ++j) {
            PutPassInStrip(g, 0, j, static_cast<const uint8_t*>(surface->pixels), surface->pitch,
                           strip.data());
        }
        out.Rows(strip.data(), StripPitch(g), PassHeight(g, 0), false);
        state.PauseTiming();  // the image is one pass row high: start it again
        out.Abort();
        out.Begin(g.width, g.height);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(strip.size()));
    out.Finish();
}
BENCHMARK(BM_WritePassRows);

// One map block read from map0.mul (0), a stored container (1) and a compressed one (2):
// blocks of the region round and round, as the block generator asks for them.
void BM_LoadMapBlock(benchmark::State& state) {
    const std::string dir = TheWorld().dir;
    writer::MapWriter map;
    for (int bx = REGION_X; bx < REGION_X + REGION_SIZE; ++bx) {
        for (int by = REGION_Y; by < REGION_Y + REGION_SIZE; ++by) {
            map.FillBlock(bx, by, static_cast<uint16_t>(bx + by), 0);
        }
    }
    writer::UopLayout layout;
    layout.storage = state.range(0) == 2 ? writer::UopLayout::kZlib : writer::UopLayout::kStored;
    map.Write(dir + "/bench-map.mul", dir + "/bench-statics.mul", dir + "/bench-staidx.mul");
    map.WriteContainer(dir + "/bench-map.uop", 0, layout);
    std::string statics = dir + "/bench-statics.mul", index = dir + "/bench-staidx.mul";
    std::unique_ptr<UOMapLoader> loader(
        state.range(0) == 0
            ? new UOMapLoader((dir + "/bench-map.mul").c_str(), statics.c_str(), index.c_str(), 1)
            : new UOMapLoader(ContainerPath{dir + "/bench-map.uop", dir + "/bench-map.mul"},
                              statics.c_str(), index.c_str(), Facet{0}));
    MulBlock block;
    int i = 0;
    for (auto _ : state) {
        loader->LoadMapBlock(REGION_X + i % REGION_SIZE, REGION_Y + (i / REGION_SIZE) % REGION_SIZE,
                             &block);
        benchmark::DoNotOptimize(block.cells[0].tileid);
        ++i;
    }
}
BENCHMARK(BM_LoadMapBlock)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
