// The block generator: blocks of a fuzzed map, statics index, statics and tile data are
// generated and drawn (ground, then statics) into a drawing surface, inside it and across
// its corner.
// Art and ground textures are fixed and well formed, written once.

#include <SDL.h>

#include "FuzzUtil.h"
#include "FuzzWorld.h"
#include "loaders/ArtLoader.h"
#include "loaders/GroundTextureLoader.h"
#include "loaders/TileDataLoader.h"
#include "loaders/UOMap.h"
#include "renderer/screen/SDLScreen.h"
#include "renderer/world/DrawContext.h"
#include "renderer/world/MapBlock.h"
#include "renderer/world/TextureBuffer.h"
#include "writer/ArtWriter.h"
#include "writer/TexmapWriter.h"

namespace {
const int kTiles = 16;

void WriteFixedArt() {
    writer::ArtWriter art;
    writer::TexmapWriter textures;
    for (int id = 0; id < kTiles; ++id) {
        uint16_t colour = static_cast<uint16_t>(0x1111 * (id + 1) & 0x7FFF);
        art.AddLand(static_cast<uint32_t>(id), std::vector<uint16_t>(44 * 44, colour));
        int w = 1 + id * 7, h = 1 + id * 13;
        art.AddStatic(static_cast<uint32_t>(id), w, h,
                      std::vector<uint16_t>(static_cast<size_t>(w) * h, colour));
        textures.AddSolid(static_cast<uint32_t>(id), id % 2 ? 128 : 64, colour);
    }
    std::string dir = fuzz::ScratchDir();
    art.Write(dir + "/art.mul", dir + "/artidx.mul");
    textures.Write(dir + "/texmaps.mul", dir + "/texidx.mul");
}

// The drawing context of the process: its images stay for the whole process.
DrawContext& Context() {
    static DrawContext context;
    return context;
}

// The readers and caches that stay for the whole process, and the surface drawn on.
SDL_Surface* Setup() {
    static SDL_Surface* surface = [] {
        WriteFixedArt();
        std::string dir = fuzz::ScratchDir();
        pArtLoader = new cArtLoader(dir + "/art.mul", dir + "/artidx.mul");
        pGroundTextureLoader = new cGroundTextureLoader(dir + "/texmaps.mul", dir + "/texidx.mul");
        CalcBilinearTable();
        return SDL_CreateRGBSurface(SDL_SWSURFACE, 1024, 1024, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0);
    }();
    return surface;
}

void Draw(cMapblock& block, SDL_Surface* surface) {
    // Block (bx, by) lies 176 (bx - by) right of and 176 (bx + by) below block (0, 0).
    const int origins[][2] = {{424, 200}, {-150, 950}};
    for (const auto& o : origins) {
        int ox = o[0] + 176 * (block.GetBlockX() - block.GetBlockY());
        int oy = o[1] + 176 * (block.GetBlockX() + block.GetBlockY());
        block.RenderGround(Context(), ox, oy, surface, nullptr);
        block.RenderStatics(Context(), ox, oy, surface, nullptr,
                            KIND_GROUND | KIND_STATIC | KIND_CHARACTER);
        SDL_Rect bounds;
        block.GetBounds(&bounds, ox, oy);
    }
}
// Fewer blocks than the map target reads: drawing is what costs here.
std::vector<fuzz::BlockXY> Blocks(const fuzz::Bytes& index) {
    std::vector<fuzz::BlockXY> blocks = {{0, 0}, {0, 1}, {0, 3}, {-1, 0}};
    std::vector<fuzz::BlockXY> named = fuzz::NamedBlocks(index, 3);
    blocks.insert(blocks.end(), named.begin(), named.end());
    return blocks;
}
}  // namespace

VARNEL_FUZZ_TARGET(mapblock) {
    fuzz::QuietLog();
    SDL_Surface* surface = Setup();
    std::vector<fuzz::Bytes> parts = fuzz::Split(data, size, 4);
    fuzz::MapFiles files = fuzz::WriteMapFiles(parts[0], parts[1], parts[2]);
    pMapLoader = new UOMapLoader(files.map.c_str(), files.statics.c_str(), files.index.c_str(), 0);
    pTileDataLoader = new cTileDataLoader(fuzz::WriteTileDataStatics(parts[3]));
    for (const fuzz::BlockXY& b : Blocks(parts[1])) {
        cMapblock block;
        if (block.Generate(b.x, b.y, &Context().images)) {
            Draw(block, surface);
            block.GetGroundZ(3, 3);
            block.GetWalkZ(9, 2, 0);
        }
    }
    delete pTileDataLoader;
    pTileDataLoader = nullptr;
    delete pMapLoader;
    pMapLoader = nullptr;
    return 0;
}

VARNEL_FUZZ_SEEDS(mapblock) {
    std::vector<fuzz::Bytes> parts = fuzz::SeedMapParts();
    parts.push_back(fuzz::SeedTileDataStatics());
    return {fuzz::Join(parts)};
}
