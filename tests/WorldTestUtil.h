#pragma once

// Helpers for world tests: a map source held in memory, tiny art / texture / tile data
// files written with the writer library, and the globals they are reached through.

#include <SDL.h>

#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "TestUtil.h"
#include "base/Debug.h"
#include "loaders/ArtLoader.h"
#include "loaders/GroundTextureLoader.h"
#include "loaders/TileDataLoader.h"
#include "loaders/UOMap.h"
#include "renderer/world/DrawContext.h"
#include "renderer/world/TextureBuffer.h"
#include "writer/ArtWriter.h"
#include "writer/MapWriter.h"
#include "writer/TexmapWriter.h"
#include "writer/TileDataWriter.h"
#include "writer/WorldGen.h"

// A map source whose blocks live in memory; unknown blocks are tile 0 at z 0.
class FakeMapLoader : public MapLoader {
public:
    void SetCell(int wx, int wy, uint16_t tile, int8_t z) {
        MulCell& c = Block(wx >> 3, wy >> 3).cells[(wy & 7) * 8 + (wx & 7)];
        c.tileid = tile;
        c.z = z;
    }
    void FillBlock(int bx, int by, uint16_t tile, int8_t z) {
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                SetCell(bx * 8 + x, by * 8 + y, tile, z);
            }
        }
    }
    void AddStatic(int wx, int wy, int8_t z, uint16_t tile) {
        staticinfo s;
        memset(&s, 0, sizeof s);
        s.tileid = tile;
        s.x = static_cast<uint8_t>(wx & 7);
        s.y = static_cast<uint8_t>(wy & 7);
        s.z = z;
        auto& list = statics[{wx >> 3, wy >> 3}];
        s.obj_id = static_cast<uint32_t>(list.size());
        list.push_back(s);
    }

    void LoadMapBlock(int bx, int by, MulBlock* out) override {
        ++mapReads;
        auto it = blocks.find({bx, by});
        if (it == blocks.end()) {
            memset(out, 0, sizeof *out);
        } else {
            *out = it->second;
        }
    }
    staticinfo* LoadStatics(int bx, int by, int& count) override {
        auto it = statics.find({bx, by});
        if (it == statics.end()) {
            return nullptr;
        }
        count = static_cast<int>(it->second.size());
        staticinfo* out = new staticinfo[it->second.size()];
        std::copy(it->second.begin(), it->second.end(), out);
        return out;
    }
    unsigned int AddObject(unsigned int, unsigned int, int, unsigned int) override { return 0; }
    int DelObject(unsigned int, unsigned int, unsigned int) override { return 0; }
    int Save(const char*) override { return 0; }
    int Load(const char*) override { return 0; }

    int mapReads = 0;

private:
    MulBlock& Block(int bx, int by) {
        auto it = blocks.find({bx, by});
        if (it == blocks.end()) {
            MulBlock zero;
            memset(&zero, 0, sizeof zero);
            it = blocks.emplace(std::make_pair(bx, by), zero).first;
        }
        return it->second;
    }
    std::map<std::pair<int, int>, MulBlock> blocks;
    std::map<std::pair<int, int>, std::vector<staticinfo>> statics;
};

// 5-5-5 colour from 5-bit channels, and the 8-bit channel a blit or texture makes of it.
inline uint16_t Rgb555(int r, int g, int b) {
    return static_cast<uint16_t>(r << 10 | g << 5 | b);
}
inline int Expand5(int v) {
    return v << 3;
}

// A fake map source, and art, ground textures and tile data written to a temporary
// directory, installed in the globals for one test. Fill the writers, then call Load.
class WorldGlobals {
public:
    WorldGlobals() {
        map = new FakeMapLoader();
        pMapLoader = map;
    }
    ~WorldGlobals() {
        pTextureBuffer = nullptr;
        context.reset();
        delete pArtLoader;
        pArtLoader = nullptr;
        delete pGroundTextureLoader;
        pGroundTextureLoader = nullptr;
        delete pTileDataLoader;
        pTileDataLoader = nullptr;
        delete pMapLoader;
        pMapLoader = nullptr;
    }
    WorldGlobals(const WorldGlobals&) = delete;
    WorldGlobals& operator=(const WorldGlobals&) = delete;

    // A static image of one colour, optionally with one pixel of another.
    void AddStaticArt(uint16_t tile, int w, int h, uint16_t colour) {
        art.AddStatic(tile, w, h, std::vector<uint16_t>(static_cast<size_t>(w) * h, colour));
    }
    void AddLandArt(uint16_t id, uint16_t colour) {
        art.AddLand(id, std::vector<uint16_t>(44 * 44, colour));
    }

    void Load(bool withTileData = true) {
        art.Write(dir / "art.mul", dir / "artidx.mul");
        texmaps.Write(dir / "texmaps.mul", dir / "texidx.mul");
        pArtLoader = new cArtLoader(dir / "art.mul", dir / "artidx.mul");
        pGroundTextureLoader = new cGroundTextureLoader(dir / "texmaps.mul", dir / "texidx.mul");
        if (withTileData) {
            tiledata.Write(dir / "tiledata.mul");
            pTileDataLoader = new cTileDataLoader(dir / "tiledata.mul");
        }
        context.reset(new DrawContext());
        pTextureBuffer = &context->images;  // as the interactive view's, for AddDynamic
    }

    // The context the tests draw with, once loaded: images from its own caches.
    DrawContext& Context() { return *context; }
    TextureBuffer* Images() { return context ? &context->images : nullptr; }

    TempDir dir;
    std::unique_ptr<DrawContext> context;
    FakeMapLoader* map;
    writer::ArtWriter art;
    writer::TexmapWriter texmaps;
    writer::TileDataWriter tiledata;
};

// The flat world of the whole-program drawing tests: blocks (bx - 1..bx + 2) x
// (by - 1..by + 2) of land tile TEXTURED at altitude 0, whose ground texture is a solid
// (10, 20, 30) and whose land art is yellow, and land tile UNTEXTURED with green land art
// and no ground texture. Add to the writers, then Write.
struct FlatWorld {
    static constexpr uint16_t TEXTURED = 1;
    static constexpr uint16_t UNTEXTURED = 2;

    FlatWorld(int bx, int by) {
        for (int x = bx - 1; x <= bx + 2; ++x) {
            for (int y = by - 1; y <= by + 2; ++y) {
                map.FillBlock(x, y, TEXTURED, 0);
            }
        }
        texmaps.AddSolid(TEXTURED, 64, Rgb555(10, 20, 30));
        art.AddLand(TEXTURED, std::vector<uint16_t>(44 * 44, Rgb555(31, 31, 0)));
        art.AddLand(UNTEXTURED, std::vector<uint16_t>(44 * 44, Rgb555(0, 31, 0)));
    }

    // The map, ground texture, art and tile data files in `dir`.
    void Write(const TempDir& dir) {
        map.Write(dir / "map0.mul", dir / "statics0.mul", dir / "staidx0.mul");
        texmaps.Write(dir / "texmaps.mul", dir / "texidx.mul");
        art.Write(dir / "art.mul", dir / "artidx.mul");
        tiledata.Write(dir / "tiledata.mul");
    }

    writer::MapWriter map;
    writer::TexmapWriter texmaps;
    writer::ArtWriter art;
    writer::TileDataWriter tiledata;
};

// The small sample world of the whole-program output tests, written into `folder`: seed 3,
// the 8 x 7 blocks from block (299, 119), whose middle 6 x 5 blocks (cells 2400..2447 x
// 960..999) are about 2000 pixels a side at full detail.
inline void WriteSmallSampleWorld(const std::string& folder) {
    writer::WorldOptions o;
    o.outDir = folder;
    o.seed = 3;
    o.blockX = 299;
    o.blockY = 119;
    o.blocksWide = 8;
    o.blocksHigh = 7;
    writer::GenerateWorld(o);
}

// A 24-bit surface laid out like the drawing surface (red, green, blue bytes), cleared.
class TestSurface {
public:
    explicit TestSurface(int w = 1024, int h = 1024) {
        surface = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0);
        SDL_FillRect(surface, nullptr, 0);
    }
    ~TestSurface() { SDL_FreeSurface(surface); }
    TestSurface(const TestSurface&) = delete;
    TestSurface& operator=(const TestSurface&) = delete;

    struct Rgb {
        int r, g, b;
        bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
        bool operator!=(const Rgb& o) const { return !(*this == o); }
    };
    Rgb At(int x, int y) const {
        const uint8_t* p =
            static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch + 3 * x;
        return {p[0], p[1], p[2]};
    }
    bool Blank() const {
        for (int y = 0; y < surface->h; ++y) {
            const uint8_t* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
            for (int i = 0; i < 3 * surface->w; ++i) {
                if (row[i]) {
                    return false;
                }
            }
        }
        return true;
    }

    SDL_Surface* surface;
};

inline std::ostream& operator<<(std::ostream& os, const TestSurface::Rgb& c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}
