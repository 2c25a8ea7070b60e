#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Geometry.h"
#include "renderer/world/LandTextures.h"

class DrawContext;
class TextureBuffer;
class cCharacter;

// Entity kinds are bits, so a set of kinds is a mask.
enum { KIND_GROUND = 1, KIND_STATIC = 2, KIND_CHARACTER = 4 };

// Statics whose tile lies in this range are drawn flat among the land cells.
const unsigned GROUNDLIKE_FIRST = 0x1796;
const unsigned GROUNDLIKE_LAST = 0x17B2;

// Base of every drawable object of a block.
class cEntity {
public:
    virtual ~cEntity() = default;

    int kind = 0;
    int x = 0;  // cell within the block
    int y = 0;
    int z = 0;
    int blockx = 0;
    int blocky = 0;
    int width = 0;  // art image size (statics)
    int height = 0;
    int screenx = 0;  // block-local top-left of the image (characters: the anchor)
    int screeny = 0;
    int tileid = 0;
    unsigned tileflags = 0;
    unsigned objectserial = 0;
    int tileheight = 0;
    uint16_t hue = 0;  // statics: the hue field of the statics record (0: none)
};

class cGroundObject : public cEntity {
public:
    cGroundObject() { kind = KIND_GROUND; }
    ~cGroundObject() override = default;

    // 1: drawn from the ground texture stretched over the cell's corners; 0: flat art.
    int stretched = 0;
};

class cStaticObject : public cEntity {
public:
    ~cStaticObject() override = default;
};

class cStaticCharacter : public cEntity {
public:
    cStaticCharacter() { kind = KIND_CHARACTER; }
    ~cStaticCharacter() override = default;

    unsigned characterserial = 0;
    cCharacter* character = nullptr;  // not owned
};

// Depth order: kind, x, y, z, tile height; true when a sorts before b.
bool TestObject(const cEntity* a, const cEntity* b);

struct functor_ltszi {
    bool operator()(const cEntity* a, const cEntity* b) const { return TestObject(a, b); }
};

// Fills an entity from a world cell and a static tile: cell, block, tile data and art size
// (from `images`; none without).
void CreateObject(cEntity* entity, unsigned worldX, unsigned worldY, int z, unsigned tile,
                  TextureBuffer* images);

// The drawable objects of a block, owned, kept in depth order. Objects made here (land
// cells and statics, a block's hundreds) are carved from a few chunks of the list's own
// instead of one allocation each; objects handed in by InsertDynamic and InsertCharacter
// are adopted and deleted as they came.
class StaticObjectList {
public:
    StaticObjectList() = default;
    ~StaticObjectList() { Clear(); }
    StaticObjectList(const StaticObjectList&) = delete;
    StaticObjectList& operator=(const StaticObjectList&) = delete;

    cStaticObject* AddStatic();
    cGroundObject* AddGround();
    // Room for `count` more objects without further allocation.
    void Reserve(size_t count);
    void Sort();  // stable: equal objects keep their order of insertion
    void InsertDynamic(cStaticObject* object);
    void InsertCharacter(cStaticCharacter* character);
    void DeleteDynamic(unsigned serial);
    void Clear();

    using const_iterator = std::vector<cEntity*>::const_iterator;
    const_iterator begin() const { return entities.begin(); }
    const_iterator end() const { return entities.end(); }
    size_t size() const { return entities.size(); }

private:
    // Bump allocation from chunks that are freed together by Clear.
    class Chunks {
    public:
        void Reserve(size_t bytes);  // room for `bytes` in the current chunk
        void* Allocate(size_t bytes);
        void Release();

    private:
        std::vector<std::unique_ptr<unsigned char[]>> chunks;
        unsigned char* next = nullptr;
        size_t left = 0;
    };

    template <class Object>
    Object* Make();
    void Destroy(cEntity* entity);

    std::vector<cEntity*> entities;  // in depth order once sorted
    std::vector<cEntity*> adopted;   // the entities that came from outside, heap-allocated
    Chunks chunks;
};

// A rectangle in 32-bit coordinates, for extents that may outgrow SDL's
// 16-bit rectangles.
struct WideRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// Running union of boxes in 32 bits; empty until the first box.
struct BoxUnion {
    int minx = 1000000;
    int miny = 1000000;
    int maxx = -1000000;
    int maxy = -1000000;

    void Add(int x, int y, int w, int h);
    void Add(const WideRect& r) { Add(r.x, r.y, r.w, r.h); }
    void Add(const BoxUnion& other);  // the union of both
    bool Empty() const { return minx > maxx; }
    WideRect Wide() const;
};

// Terrain helpers. Heights are measured from a cell's left corner.
SDL_Surface* GetStretchedSurface(int dTop, int dBottom, int dRight, int* cornerLights,
                                 SDL_Surface* texture, int h, int off);
void LightenPixel(unsigned* pixel, short delta);

// One block of 8 x 8 cells with its corner heights, lights and objects in drawing order.
class cMapblock {
public:
    cMapblock();
    ~cMapblock() = default;
    cMapblock(const cMapblock&) = delete;
    cMapblock& operator=(const cMapblock&) = delete;

    // 1 when filled from the map source, 0 (nothing changed) without map source or
    // `images`, which give the sizes of the statics. Land cells are stretched with the ground
    // texture `textures` names for their tile; a cell whose tile has none is drawn flat.
    int Generate(int bx, int by, TextureBuffer* images,
                 const LandTextures& textures = LandTextures());

    // Draws the block's land cells, or its objects of `kinds`, with the images and caches
    // of `context`, the block-local origin at (ox, oy) of target.
    void RenderGround(DrawContext& context, int ox, int oy, SDL_Surface* target, SDL_Rect* clip);
    void RenderStatics(DrawContext& context, int ox, int oy, SDL_Surface* target, SDL_Rect* clip,
                       int kinds);
    // Widens rect to the union of itself and the block's bounds placed at (ox, oy).
    void GetBounds(SDL_Rect* rect, int ox, int oy) const;
    void GetBounds(WideRect* rect, int ox, int oy) const;

    void AddDynamic(unsigned serial, int x, int y, int z, int tile);
    void AddCharacter(unsigned serial, int x, int y, int z, cCharacter* character);
    void DeleteDynamic(unsigned serial);
    int GetGroundZ(unsigned x, unsigned y) const;
    int GetWalkZ(unsigned x, unsigned y, int z) const;

    int GetBlockX() const { return blockx; }
    int GetBlockY() const { return blocky; }
    const SDL_Rect& GetBoundsRect() const { return bounds; }
    // What drawing can touch, block-local; may reach past the bounds (stretched cells
    // on slopes, items added later).
    const WideRect& GetDrawExtent() const { return extent; }
    const StaticObjectList& Objects() const { return objects; }
    float GetLight(int row, int column) const { return lights[row][column]; }
    int GetHeight(int row, int column) const { return heights[row][column]; }
    const int* GetVertex(int row, int column) const { return vertices[row][column]; }

private:
    void ReadHeights(int bx, int by);
    void CalcVertices();
    void CalcLights();
    void AddGroundCells(const LandTextures& textures, BoxUnion& measured, BoxUnion& drawn);
    void AddStatics(int bx, int by, TextureBuffer* images, BoxUnion& measured, BoxUnion& drawn);
    void WidenExtent(const cEntity* entity);
    bool Culled(int ox, int oy) const;
    void DrawStretched(DrawContext& context, cGroundObject* ground, int ox, int oy,
                       SDL_Surface* target, SDL_Rect* clip);
    // The heights of cell (x, y)'s top, bottom and right corners over its left one.
    struct CornerRise {
        int top;
        int bottom;
        int right;
    };
    CornerRise Rise(int x, int y) const;
    // Asks for what drawing a stretched cell reads first to be loaded: the start of its
    // stretch map and a line of each page of its texture. Only with the run's image store,
    // whose images stay put: the caches of the interactive path are not asked twice.
    void PrefetchStretched(DrawContext& context, const cGroundObject* ground) const;

    int8_t heights[10][10];
    uint16_t tileids[8][8];
    uint16_t texmapids[8][8];  // ground texture of each stretched cell
    int vertices[10][10][2];
    float lights[9][9];
    SDL_Rect bounds;
    WideRect extent;
    StaticObjectList objects;
    int blockx = 0;
    int blocky = 0;
};
