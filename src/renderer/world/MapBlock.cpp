/*
 * Turns the cells and statics of one 8 by 8 map block into placed objects sorted for drawing.
 * Generate keeps a fixed order: heights, vertices from the heights, lights from the vertices, then
 * ground cells and statics, and the sort last. Two boxes grow on the way: the measured one becomes
 * the reported bounds, the drawn one the extent that culling tests. Objects made during generation
 * live in the list's chunks, while those added later are allocated singly and adopted, so every
 * removal goes through StaticObjectList::Destroy, which tells the two apart.
 */
#include "renderer/world/MapBlock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "loaders/Texture.h"
#include "loaders/TileDataLoader.h"
#include "loaders/UOMap.h"
#include "renderer/world/StretchMap.h"
#include "renderer/world/TextureBuffer.h"

namespace {

// The 7 keeps the result from going negative inside a block: cell (0, 7) gives 0 and cell (7, 0)
// gives 14 steps.
int StaticScreenX(int x, int y) {
    return CELL_STEP * (x - y + 7);
}
// For statics this is the lower edge of the image; callers subtract the image height to get the
// top.
int StaticScreenY(int x, int y, int z) {
    return CELL_STEP * (x + y - 7) - ALTITUDE_STEP * z;
}

// Walk tile data flags: surface, bridge and both stairs make a standing place; wall and
// impassable block.
const unsigned FLAGS_STANDABLE = 0xC0000600;
const unsigned FLAGS_BLOCKING = 0x50;
const int WALK_BLOCKED = 255;
const int STEP_HEIGHT = 5;

}  // namespace

void BoxUnion::Add(int x, int y, int w, int h) {
    minx = std::min(minx, x);
    miny = std::min(miny, y);
    maxx = std::max(maxx, x + w);
    maxy = std::max(maxy, y + h);
}

void BoxUnion::Add(const BoxUnion& other) {
    minx = std::min(minx, other.minx);
    miny = std::min(miny, other.miny);
    maxx = std::max(maxx, other.maxx);
    maxy = std::max(maxy, other.maxy);
}

WideRect BoxUnion::Wide() const {
    WideRect r;
    // An empty union has no real edges to subtract, so the rectangle stays as WideRect starts it.
    if (!Empty()) {
        r.x = minx;
        r.y = miny;
        r.w = maxx - minx;
        r.h = maxy - miny;
    }
    return r;
}

// The first differing field decides: at equal kind, x, y and z, height 3 comes before height 10.
// Equal objects give false both ways, as a strict order needs. Block coordinates are not compared,
// so the order means something only within one block.
bool TestObject(const cEntity* a, const cEntity* b) {
    const int ka[5] = {a->kind, a->x, a->y, a->z, a->tileheight};
    const int kb[5] = {b->kind, b->x, b->y, b->z, b->tileheight};
    for (int i = 0; i < 5; ++i) {
        if (ka[i] != kb[i]) {
            return ka[i] < kb[i];
        }
    }
    return false;
}

void CreateObject(cEntity* entity, unsigned worldX, unsigned worldY, int z, unsigned tile,
                  TextureBuffer* images) {
    // The low three bits are the cell, the rest the block: 1234 gives cell 2 of block 154.
    entity->x = static_cast<int>(worldX & 7);
    entity->y = static_cast<int>(worldY & 7);
    entity->blockx = static_cast<int>(worldX >> 3);
    entity->blocky = static_cast<int>(worldY >> 3);
    entity->z = z;
    entity->tileid = static_cast<int>(tile);
    entity->kind = KIND_STATIC;
    // Without the loader, flags and height keep the values the entity was constructed with; the
    // same goes for width and height when there is no art.
    if (pTileDataLoader) {
        TileDataStaticEntry entry;
        memset(&entry, 0, sizeof entry);
        if (pTileDataLoader->LoadEntry(tile, &entry)) {
            entity->tileflags = entry.flags;
            entity->tileheight = entry.height;
        } else {
            entity->tileflags = 0;
            entity->tileheight = 0;
        }
    }
    if (images) {
        Texture* art = images->GetArtTexture(static_cast<int>(tile + FIRST_STATIC_ART));
        if (art) {
            entity->width = art->GetWidth();
            entity->height = art->GetHeight();
        }
    }
}

namespace {
// Objects are placed at multiples of this in the chunks.
const size_t kObjectAlign = alignof(void*);
static_assert(alignof(cGroundObject) <= kObjectAlign && alignof(cStaticObject) <= kObjectAlign,
              "objects in the chunks need no more than pointer alignment");

// Rounds up to the next multiple: with 8-byte pointers, 20 becomes 24 and 24 stays.
size_t Aligned(size_t bytes) {
    return (bytes + kObjectAlign - 1) / kObjectAlign * kObjectAlign;
}
}  // namespace

// Starts a new chunk when the current one is too short and gives up its remainder. Older chunks
// stay where they are, so pointers to their objects remain valid.
void StaticObjectList::Chunks::Reserve(size_t bytes) {
    if (bytes > left) {
        chunks.emplace_back(new unsigned char[bytes]);
        next = chunks.back().get();
        left = bytes;
    }
}

void* StaticObjectList::Chunks::Allocate(size_t bytes) {
    // Rounding each size keeps `next` aligned for the object after it.
    bytes = Aligned(bytes);
    if (bytes > left) {
        Reserve(std::max(bytes, size_t{4096}));  // objects beyond what was reserved
    }
    void* at = next;
    next += bytes;
    left -= bytes;
    return at;
}

void StaticObjectList::Reserve(size_t count) {
    // Counts the larger of the two types for each object, so any mix of `count` objects fits.
    chunks.Reserve(count * Aligned(std::max(sizeof(cGroundObject), sizeof(cStaticObject))));
    entities.reserve(entities.size() + count);
}

// Frees raw bytes without running destructors, so the objects must have been destroyed before.
void StaticObjectList::Chunks::Release() {
    chunks.clear();
    next = nullptr;
    left = 0;
}

template <class Object>
Object* StaticObjectList::Make() {
    Object* object = new (chunks.Allocate(sizeof(Object))) Object();
    entities.push_back(object);
    return object;
}

cStaticObject* StaticObjectList::AddStatic() {
    return Make<cStaticObject>();
}

cGroundObject* StaticObjectList::AddGround() {
    return Make<cGroundObject>();
}

void StaticObjectList::Destroy(cEntity* entity) {
    // Adopted objects came from new and are deleted; the others were built inside a chunk, where
    // delete would be given an address the heap did not hand out. The caller must take the pointer
    // out of `entities`.
    auto it = std::find(adopted.begin(), adopted.end(), entity);
    if (it != adopted.end()) {
        adopted.erase(it);
        delete entity;
    } else {
        entity->~cEntity();  // its memory goes with the chunks
    }
}

void StaticObjectList::Sort() {
    // Stable, so objects that compare equal keep the order they were added in, ground cells before
    // statics.
    std::stable_sort(entities.begin(), entities.end(), functor_ltszi());
}

void StaticObjectList::InsertDynamic(cStaticObject* object) {
    // Expects a sorted list. The object goes before the first entity it precedes, thus behind its
    // equals, or to the end when it precedes none. The list owns it from here on.
    auto at = std::find_if(entities.begin(), entities.end(),
                           [object](const cEntity* e) { return TestObject(object, e); });
    adopted.push_back(object);
    entities.insert(at, object);
}

void StaticObjectList::InsertCharacter(cStaticCharacter* character) {
    printf("Act_Char\n");  // the interactive design requires this print
    adopted.push_back(character);
    entities.push_back(character);
}

void StaticObjectList::DeleteDynamic(unsigned serial) {
    // Serial 0 marks the statics of the map itself; those are never removed here.
    if (serial == 0) {
        return;
    }
    // Closes the gaps in place: `kept` does not run ahead of the read position, so no unread entry
    // is overwritten, and the order survives. All objects with the serial go.
    size_t kept = 0;
    for (cEntity* e : entities) {
        if (e->kind == KIND_STATIC && e->objectserial == serial) {
            Destroy(e);
        } else {
            entities[kept++] = e;
        }
    }
    entities.resize(kept);
}

void StaticObjectList::Clear() {
    // Destructors work on the objects' memory, so they run before the chunks are released.
    for (cEntity* e : entities) {
        Destroy(e);
    }
    entities.clear();
    adopted.clear();
    chunks.Release();
}

// With zeroed heights, a block that was not generated answers 0 for its ground.
cMapblock::cMapblock() {
    memset(heights, 0, sizeof heights);
    memset(tileids, 0, sizeof tileids);
    memset(texmapids, 0, sizeof texmapids);
    memset(vertices, 0, sizeof vertices);
    memset(lights, 0, sizeof lights);
    memset(&bounds, 0, sizeof bounds);
}

int cMapblock::Generate(int bx, int by, TextureBuffer* images, const LandTextures& textures) {
    // Returns 0 before anything in the block has changed.
    if (!pMapLoader || !images) {
        return 0;
    }
    blockx = bx;
    blocky = by;
    ReadHeights(bx, by);
    CalcVertices();
    CalcLights();
    BoxUnion measured;
    BoxUnion drawn;
    AddGroundCells(textures, measured, drawn);
    AddStatics(bx, by, images, measured, drawn);
    // The 64 ground cells are in `measured` by now, so its edges are set. The bounds are narrowed
    // to 16 bits, while the extent keeps full integers.
    bounds.x = static_cast<Sint16>(measured.minx);
    bounds.y = static_cast<Sint16>(measured.miny);
    bounds.w = static_cast<Uint16>(measured.maxx - measured.minx);
    bounds.h = static_cast<Uint16>(measured.maxy - measured.miny);
    extent = drawn.Wide();
    objects.Sort();
    return 1;
}

void cMapblock::ReadHeights(int bx, int by) {
    // The block itself, then the first two columns and rows of its neighbours at +x, +y
    // and both; a neighbour outside the map reads as zeros.
    struct Part {
        int dx, dy, columns, rows;
    } const parts[4] = {{0, 0, 8, 8}, {1, 0, 2, 8}, {0, 1, 8, 2}, {1, 1, 2, 2}};
    for (const Part& p : parts) {
        MulBlock block;
        memset(&block, 0, sizeof block);
        pMapLoader->LoadMapBlock(bx + p.dx, by + p.dy, &block);
        for (int y = 0; y < p.rows; ++y) {
            for (int x = 0; x < p.columns; ++x) {
                const MulCell& cell = block.cells[y * 8 + x];
                // The neighbour at +x fills columns 8 and 9 from its columns 0 and 1, and the one
                // at +y fills rows 8 and 9 likewise.
                heights[8 * p.dy + y][8 * p.dx + x] = cell.z;
                if (p.dx == 0 && p.dy == 0) {
                    tileids[y][x] = cell.tileid;
                }
            }
        }
    }
}

void cMapblock::CalcVertices() {
    for (int r = 0; r < 10; ++r) {
        for (int c = 0; c < 10; ++c) {
            int* v = vertices[r][c];
            // The same horizontal placement as StaticScreenX. Higher ground gets a smaller y and
            // so lies further up the screen.
            v[0] = CELL_STEP * (c - r + 7);
            v[1] = CELL_STEP * (r + c) - ALTITUDE_STEP * static_cast<int>(heights[r][c]) +
                   CELL_BOX_TOP;
        }
    }
}

// Lights the 9 by 9 corners of the cells from the slope at each. Corner 8 looks at row and column
// 9, which is why ten vertices are needed each way.
void cMapblock::CalcLights() {
    for (int r = 0; r < 9; ++r) {
        for (int c = 0; c < 9; ++c) {
            int d1 = vertices[r][c][1] - vertices[r + 1][c][1];
            int d2 = vertices[r + 1][c + 1][1] - vertices[r + 1][c][1];
            // The steeper the edges, the darker: differences of -20 and 20 give 30000 / 801 - 60,
            // about -22.5. The added 1 avoids a division by zero; two zero differences give 29940,
            // which is cut to 10.
            double light = 30000.0 / static_cast<double>(d1 * d1 + d2 * d2 + 1) - 60.0;
            if (light > 10) {
                light = 10;
            }
            if (light < -50) {
                light = -50;
            }
            lights[r][c] = static_cast<float>(light);
        }
    }
}

void cMapblock::AddGroundCells(const LandTextures& textures, BoxUnion& measured, BoxUnion& drawn) {
    objects.Reserve(64);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            cGroundObject* g = objects.AddGround();
            g->x = x;
            g->y = y;
            g->z = heights[y][x];
            g->blockx = blockx;
            g->blocky = blocky;
            g->tileid = tileids[y][x];
            g->screenx = vertices[y][x][0];
            g->screeny = vertices[y][x][1];
            int texture = textures.TextureOf(tileids[y][x]);
            g->stretched = texture >= 0 ? 1 : 0;
            // A 0 here may also be a real texture id, so `stretched` is what tells whether the
            // cell has a texture.
            texmapids[y][x] = static_cast<uint16_t>(texture >= 0 ? texture : 0);
            measured.Add(g->screenx, g->screeny, CELL_WIDTH, CELL_WIDTH);
            // The stretched image of the cell, which on slopes reaches past its box.
            int top = vertices[y][x][1];
            int left = vertices[y + 1][x][1];
            int bottom = vertices[y + 1][x + 1][1];
            int right = vertices[y][x + 1][1];
            int off = 0;
            // Corners are passed relative to the left one, so `off` counts from there: top 100,
            // left 122, bottom 144 and right 122 become -22, 22 and 0.
            int h = CalcStretchHeight(top - left, bottom - left, right - left, off);
            // Both boxes are added, so the extent covers the cell whether it is drawn flat or
            // stretched.
            drawn.Add(g->screenx, g->screeny, CELL_WIDTH, CELL_WIDTH);
            drawn.Add(g->screenx, left + off, CELL_WIDTH, h);
        }
    }
}

void cMapblock::AddStatics(int bx, int by, TextureBuffer* images, BoxUnion& measured,
                           BoxUnion& drawn) {
    int count = 0;
    staticinfo* statics = pMapLoader->LoadStatics(bx, by, count);
    // A negative count would turn into a huge size_t.
    objects.Reserve(static_cast<size_t>(std::max(count, 0)));
    if (!statics) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        const staticinfo& s = statics[i];
        // Offsets become world coordinates, which CreateObject splits again: block 100 with offset
        // 3 gives 803, then block 100, cell 3.
        unsigned worldX = static_cast<unsigned>(bx * 8 + static_cast<int8_t>(s.x));
        unsigned worldY = static_cast<unsigned>(by * 8 + static_cast<int8_t>(s.y));
        cEntity* entity;
        if (s.tileid >= GROUNDLIKE_FIRST && s.tileid <= GROUNDLIKE_LAST) {
            cGroundObject* g = objects.AddGround();
            CreateObject(g, worldX, worldY, s.z, s.tileid, images);
            // Must follow CreateObject, which sets the static kind and the bare tile id. The added
            // first static id sets the art apart from land art.
            g->kind = KIND_GROUND;
            g->tileid = s.tileid + FIRST_STATIC_ART;
            g->stretched = 0;
            entity = g;
        } else {
            entity = objects.AddStatic();
            CreateObject(entity, worldX, worldY, s.z, s.tileid, images);
        }
        entity->hue = s.hue;
        entity->screenx = StaticScreenX(entity->x, entity->y);
        // Needs the height CreateObject took from the art, so that the lower edge rests on the
        // cell.
        entity->screeny = StaticScreenY(entity->x, entity->y, entity->z) - entity->height;
        measured.Add(entity->screenx, entity->screeny, entity->width, entity->height);
        drawn.Add(entity->screenx, entity->screeny, entity->width, entity->height);
    }
    // The array is this method's to free; the objects hold copies of what they need.
    delete[] statics;
}

// Items added after generation keep the measured bounds but must not be culled away.
void cMapblock::WidenExtent(const cEntity* e) {
    BoxUnion drawn;
    drawn.Add(extent);
    drawn.Add(e->screenx, e->screeny, e->width, e->height);
    extent = drawn.Wide();
}

void cMapblock::AddDynamic(unsigned serial, int x, int y, int z, int tile) {
    cStaticObject* object = new cStaticObject();
    // Dynamic objects are the interactive view's: their sizes from its images.
    CreateObject(object, static_cast<unsigned>(x + 8 * blockx),
                 static_cast<unsigned>(y + 8 * blocky), z, static_cast<unsigned>(tile),
                 pTextureBuffer);
    // Only a serial other than 0 lets DeleteDynamic remove the object again.
    object->objectserial = serial;
    object->screenx = StaticScreenX(object->x, object->y);
    object->screeny = StaticScreenY(object->x, object->y, object->z) - object->height;
    WidenExtent(object);
    objects.InsertDynamic(object);
}

void cMapblock::AddCharacter(unsigned serial, int x, int y, int z, cCharacter* character) {
    cStaticCharacter* c = new cStaticCharacter();
    c->x = x;
    c->y = y;
    c->z = z;
    c->blockx = blockx;
    c->blocky = blocky;
    c->characterserial = serial;
    c->character = character;
    // Position within the block, whatever range x has: 13 counts as 5. The cell fields keep the
    // values as given.
    c->screenx = StaticScreenX(x % 8, y % 8);
    c->screeny = StaticScreenY(x % 8, y % 8, z);
    objects.InsertCharacter(c);
}

void cMapblock::DeleteDynamic(unsigned serial) {
    objects.DeleteDynamic(serial);
}

int cMapblock::GetGroundZ(unsigned x, unsigned y) const {
    // Being unsigned, a negative coordinate arrives as a huge one and is refused here too.
    if (x > 7 || y > 7) {
        return 0;
    }
    return heights[y][x];
}

int cMapblock::GetWalkZ(unsigned x, unsigned y, int z) const {
    if (x > 7 || y > 7) {
        return WALK_BLOCKED;
    }
    // Starts from the ground, whatever z is; standing places can only raise it.
    int result = heights[y][x];
    for (const cEntity* e : objects) {
        if (e->kind != KIND_STATIC || e->x != static_cast<int>(x) || e->y != static_cast<int>(y)) {
            continue;
        }
        if (e->tileflags & FLAGS_STANDABLE) {
            int top = e->z + e->tileheight;
            // From z 10 a top of 14 can be stepped on, one of 16 cannot.
            if (top <= z + STEP_HEIGHT && top > result) {
                result = top;
            }
        }
        // Blocks when the object starts no higher than a step above z and ends above z. From z 10,
        // a wall at 15 blocks and one at 16 does not. The first such object decides, whatever was
        // found before, so callers must test for 255.
        if ((e->tileflags & FLAGS_BLOCKING) && e->z <= z + STEP_HEIGHT &&
            z < e->z + e->tileheight) {
            return WALK_BLOCKED;
        }
    }
    return result;
}

void cMapblock::GetBounds(SDL_Rect* rect, int ox, int oy) const {
    // The union is formed in full integers and narrowed only at the end, so the result has to fit
    // 16 bits.
    WideRect wide{rect->x, rect->y, rect->w, rect->h};
    GetBounds(&wide, ox, oy);
    rect->x = static_cast<Sint16>(wide.x);
    rect->y = static_cast<Sint16>(wide.y);
    rect->w = static_cast<Uint16>(wide.w);
    rect->h = static_cast<Uint16>(wide.h);
}

void cMapblock::GetBounds(WideRect* rect, int ox, int oy) const {
    // The true union: both right and bottom edges are taken before the rectangle moves.
    BoxUnion u;
    // The rectangle passed in is part of the result, so repeated calls gather several blocks:
    // 0..10 joined with 5..15 gives 0..15.
    u.Add(*rect);
    u.Add(ox + bounds.x, oy + bounds.y, bounds.w, bounds.h);
    *rect = u.Wide();
}

bool cMapblock::Culled(int ox, int oy) const {
    // Tests the extent, not the bounds, so stretched slopes and added objects count. A right edge
    // at exactly 0 is still drawn; a left edge at CULL_AREA is culled.
    return extent.x + extent.w + ox < 0 || extent.y + extent.h + oy < 0 ||
           ox + extent.x > CULL_AREA - 1 || oy + extent.y > CULL_AREA - 1;
}
