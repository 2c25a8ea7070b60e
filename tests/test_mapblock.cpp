/*
 * Builds map blocks over a small in-memory world and checks what a block then holds: its entity
 * list and its order, bounds, heights, corner lights and walk heights. Where a test sets up tile
 * data or static art it does so before Load(); map cells and statics are set after Load() and
 * before Generate(), which reads them into the block. Items and characters are added to a block
 * already generated. The last test works on the object list alone, without a world.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WorldTestUtil.h"
#include "renderer/world/MapBlock.h"

namespace {

// Copies the pointers in list order, so an index here is the entity's place in the block's order.
// The block keeps the entities: the result must not outlive it.
std::vector<const cEntity*> Entities(const cMapblock& block) {
    return std::vector<const cEntity*>(block.Objects().begin(), block.Objects().end());
}

// Keeps the list's order among the entities it picks, so the sorting tests can compare by index.
std::vector<const cEntity*> OfKind(const cMapblock& block, int kind) {
    std::vector<const cEntity*> out;
    for (const cEntity* e : block.Objects()) {
        if (e->kind == kind) {
            out.push_back(e);
        }
    }
    return out;
}

void ExpectRect(const SDL_Rect& r, int x, int y, int w, int h) {
    EXPECT_EQ(r.x, x);
    EXPECT_EQ(r.y, y);
    EXPECT_EQ(r.w, w);
    EXPECT_EQ(r.h, h);
}

TEST(MapBlock, FlatBlockBoundsAndAStaticOfHeight100) {
    WorldGlobals world;
    world.AddStaticArt(0x100, 30, 100, Rgb555(31, 0, 0));
    world.Load();
    cMapblock flat;
    ASSERT_EQ(flat.Generate(2, 3, world.Images()), 1);
    // Coordinates are relative to the block, so its number does not show in them. The flat land
    // diamond is 22 * 16 = 352 pixels each way, from y -196 down to 156.
    ExpectRect(flat.GetBoundsRect(), 0, -196, 352, 352);
    EXPECT_EQ(flat.Objects().size(), 64u);

    // Cell (0, 0) puts the static at x 22 * (0 - 0 + 7) = 154 and y 22 * (0 + 0 - 7) - 100 = -254.
    // That lifts the top of the bounds by 58 pixels while the bottom stays at 156, hence the
    // height of 410.
    world.map->AddStatic(5 * 8 + 0, 6 * 8 + 0, 0, 0x100);
    cMapblock withStatic;
    withStatic.Generate(5, 6, world.Images());
    ExpectRect(withStatic.GetBoundsRect(), 0, -254, 352, 410);
    const cEntity* s = OfKind(withStatic, KIND_STATIC).at(0);
    EXPECT_EQ(s->screenx, 154);
    EXPECT_EQ(s->screeny, -254);
    EXPECT_EQ(s->width, 30);
    EXPECT_EQ(s->height, 100);
    EXPECT_EQ(s->blockx, 5);
    EXPECT_EQ(s->blocky, 6);
}

TEST(MapBlock, GenerateNeedsMapSourceAndTextureBuffer) {
    cMapblock noGlobals;
    // This call has to come before `world` is constructed, since that already provides a map
    // source.
    EXPECT_EQ(noGlobals.Generate(1, 1, nullptr), 0);
    WorldGlobals world;  // map source only
    cMapblock noTextures;
    EXPECT_EQ(noTextures.Generate(1, 1, world.Images()), 0);
    EXPECT_EQ(noTextures.Objects().size(), 0u);
    // The failed call asked for block 1, yet the block still reports 0: failure leaves the
    // position unset along with the list and the bounds.
    EXPECT_EQ(noTextures.GetBlockX(), 0);
    ExpectRect(noTextures.GetBoundsRect(), 0, 0, 0, 0);
}

TEST(MapBlock, HeightsTakeTwoCellBordersFromTheNeighbours) {
    WorldGlobals world;
    world.Load();
    world.map->FillBlock(4, 4, 1, 1);
    world.map->FillBlock(5, 4, 1, 2);
    world.map->FillBlock(4, 5, 1, 3);
    world.map->FillBlock(5, 5, 1, 4);
    cMapblock block;
    block.Generate(4, 4, world.Images());
    struct Case {
        int row, column, z;
    } cases[] = {{0, 0, 1}, {7, 7, 1}, {0, 8, 2}, {7, 9, 2}, {8, 0, 3},
                 {9, 7, 3}, {8, 8, 4}, {9, 9, 4}, {3, 8, 2}, {8, 3, 3}};
    // The row runs along y and the column along x: (0, 8) reads block (5, 4) and (8, 0) reads
    // block (4, 5). Indices 8 and 9 are the neighbour's first two cells, so the grid is 10 by 10.
    for (const Case& c : cases) {
        EXPECT_EQ(block.GetHeight(c.row, c.column), c.z) << c.row << "," << c.column;
    }
    // Vertices follow the heights: 4 pixels up per unit.
    EXPECT_EQ(block.GetVertex(8, 8)[0], 22 * 7);
    // 22 * 16 is the way down from the top vertex on flat land and -196 is that vertex's own y.
    // The 16 is the lift for height 4, which comes from the diagonal neighbour (5, 5).
    EXPECT_EQ(block.GetVertex(8, 8)[1], 22 * 16 - 16 - 196);
}

TEST(MapBlock, CornerLightsOfFlatSlopedAndSteepCorners) {
    WorldGlobals world;
    world.Load();
    // Corner (0, 0) of block (0, 0): d1 = -22 + 4 (z[1][0] - z[0][0]),
    // d2 = 22 - 4 (z[1][1] - z[1][0]).
    struct Case {
        int z00, z10, z11;
        float light;
    } cases[] = {
        {0, 0, 0, static_cast<float>(30000.0 / 969 - 60)},  // flat: darkened by 29.04
        {0, 5, 10, 10.0f},      // facing the viewer: d1 = -2, d2 = 2, clamped to +10
        {0, -60, -60, -50.0f},  // steep: clamped to -50
    };
    // The expected values fit 30000 / (d1 * d1 + d2 * d2 + 1) - 60, held between -50 and 10. Flat
    // gives 484 + 484 + 1 = 969; the second case gives 30000 / 9 - 60, far above 10; the steep one
    // has d1 = -262 and comes to about -59.6.
    for (const Case& c : cases) {
        world.map->SetCell(0, 0, 1, static_cast<int8_t>(c.z00));
        // SetCell takes x before y, while z10 is named row first: row 1, column 0 is the cell x 0,
        // y 1.
        world.map->SetCell(0, 1, 1, static_cast<int8_t>(c.z10));
        world.map->SetCell(1, 1, 1, static_cast<int8_t>(c.z11));
        cMapblock block;
        block.Generate(0, 0, world.Images());
        EXPECT_FLOAT_EQ(block.GetLight(0, 0), c.light) << c.z10 << " " << c.z11;
    }
}

// Static tiles 0x1796 to 0x17B2 become ground entities with 0x4000 added to their tile id. The
// cases take both ends of the range and the tile just outside each end.
TEST(MapBlock, GroundLikeStaticsJoinTheLandCells) {
    WorldGlobals world;
    world.Load();
    struct Case {
        uint16_t tile;
        int kind;
        int tileid;
    } cases[] = {
        {0x1795, KIND_STATIC, 0x1795},
        {0x1796, KIND_GROUND, 0x5796},
        {0x17B2, KIND_GROUND, 0x57B2},
        {0x17B3, KIND_STATIC, 0x17B3},
    };
    for (const Case& c : cases) {
        world.map->AddStatic(8 * c.tile + 2, 3, 0, c.tile);  // one block per case
        cMapblock block;
        block.Generate(c.tile, 0, world.Images());
        std::vector<const cEntity*> all = Entities(block);
        ASSERT_EQ(all.size(), 65u);
        const cEntity* placed = nullptr;
        size_t at = 0;
        // The position matters as well as the kind: land cell (2, 3) is at index 2 * 8 + 3 = 19,
        // so a ground-like static must be at 20.
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i]->tileid == c.tileid) {
                placed = all[i];
                at = i;
            }
        }
        // Land cells sort x-major; a ground-like static follows the land cell of its own
        // cell (2, 3), an ordinary static follows all land.
        EXPECT_EQ(at, c.kind == KIND_GROUND ? 2u * 8 + 3 + 1 : 64u) << std::hex << c.tile;
        ASSERT_NE(placed, nullptr) << std::hex << c.tile;
        EXPECT_EQ(placed->kind, c.kind);
        if (c.kind == KIND_GROUND) {
            EXPECT_EQ(static_cast<const cGroundObject*>(placed)->stretched, 0);
        }
    }
}

// Tile 0x200 + n has tile height n; all statics stand at cells given per case.
struct OrderCase {
    const char* name;
    // Cell coordinates within the block, listed in the order the statics are added to the map;
    // that order decides between equals.
    struct Static {
        int x, y, z, tile;
    } statics[3];
    int expectedTiles[3];
};

// Each case lets an earlier key overrule later ones. In "z" the tile of height 0 still comes last
// because it stands at z 9. In the last case the ids are out of order, which shows that the tile
// id is not a key.
TEST(MapBlock, StaticsSortByXThenYThenZThenTileHeightThenFileOrder) {
    const OrderCase cases[] = {
        {"x before y",
         {{1, 0, 0, 0x200}, {0, 7, 0, 0x201}, {0, 0, 0, 0x202}},
         {0x202, 0x201, 0x200}},
        {"z", {{3, 3, 9, 0x200}, {3, 3, -4, 0x201}, {3, 3, 0, 0x202}}, {0x201, 0x202, 0x200}},
        {"tile height",
         {{3, 3, 5, 0x205}, {3, 3, 5, 0x202}, {3, 3, 5, 0x203}},
         {0x202, 0x203, 0x205}},
        {"file order among equals",
         {{3, 3, 5, 0x302}, {3, 3, 5, 0x301}, {3, 3, 5, 0x303}},
         {0x302, 0x301, 0x303}},
    };
    int blockX = 0;
    for (const OrderCase& c : cases) {
        WorldGlobals world;
        for (int n = 0; n < 8; ++n) {
            world.tiledata.SetStatic(0x200 + n, 0, static_cast<uint8_t>(n));
            world.tiledata.SetStatic(0x300 + n, 0, 1);  // equal heights
        }
        world.Load();
        for (const OrderCase::Static& s : c.statics) {
            world.map->AddStatic(8 * blockX + s.x, s.y, static_cast<int8_t>(s.z),
                                 static_cast<uint16_t>(s.tile));
        }
        cMapblock block;
        block.Generate(blockX, 0, world.Images());
        std::vector<const cEntity*> statics = OfKind(block, KIND_STATIC);
        ASSERT_EQ(statics.size(), 3u) << c.name;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(statics[i]->tileid, c.expectedTiles[i]) << c.name << " #" << i;
        }
        // Ground first, then the statics.
        std::vector<const cEntity*> all = Entities(block);
        for (size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(all[i]->kind, i < 64 ? KIND_GROUND : KIND_STATIC) << c.name;
        }
        ++blockX;
    }
}

TEST(MapBlock, CreateObjectWithAndWithoutTileData) {
    for (bool withTileData : {true, false}) {
        WorldGlobals world;
        world.tiledata.SetStatic(0x123, 0xC0000000, 17);
        world.AddStaticArt(0x123, 12, 34, Rgb555(1, 2, 3));
        world.Load(withTileData);
        cStaticObject object;
        // Takes world coordinates and splits them by 8: 805 is block 100, cell 5, and 1606 is
        // block 200, cell 6. The size comes from the art, so it is there without tile data,
        // whereas flags and tile height fall back to 0.
        CreateObject(&object, 8 * 100 + 5, 8 * 200 + 6, -3, 0x123, world.Images());
        EXPECT_EQ(object.kind, KIND_STATIC);
        EXPECT_EQ(object.x, 5);
        EXPECT_EQ(object.y, 6);
        EXPECT_EQ(object.blockx, 100);
        EXPECT_EQ(object.blocky, 200);
        EXPECT_EQ(object.z, -3);
        EXPECT_EQ(object.tileid, 0x123);
        EXPECT_EQ(object.width, 12);
        EXPECT_EQ(object.height, 34);
        EXPECT_EQ(object.tileflags, withTileData ? 0xC0000000u : 0u);
        EXPECT_EQ(object.tileheight, withTileData ? 17 : 0);
    }
}

TEST(MapBlock, DynamicItemsAreInsertedInDepthOrderAndDeletedBySerial) {
    WorldGlobals world;
    world.tiledata.SetStatic(0x400, 0, 2);
    world.AddStaticArt(0x400, 20, 20, 1);
    world.Load();
    world.map->AddStatic(8 * 3 + 1, 8 * 3 + 1, 0, 0x400);
    world.map->AddStatic(8 * 3 + 4, 8 * 3 + 0, 0, 0x400);
    cMapblock block;
    block.Generate(3, 3, world.Images());
    SDL_Rect before = block.GetBoundsRect();
    // AddDynamic takes the serial first, then the cell within the block, unlike the map's
    // AddStatic, which takes world coordinates.
    block.AddDynamic(77, 2, 6, 0, 0x400);
    block.AddDynamic(78, 1, 1, 0, 0x400);  // equal to the file static: goes after it

    std::vector<const cEntity*> statics = OfKind(block, KIND_STATIC);
    ASSERT_EQ(statics.size(), 4u);
    // Statics from the map carry serial 0, so the two zeros mark them at cells (1, 1) and (4, 0).
    unsigned serials[4] = {0, 78, 77, 0};
    int xs[4] = {1, 1, 2, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(statics[i]->objectserial, serials[i]) << i;
        EXPECT_EQ(statics[i]->x, xs[i]) << i;
    }
    EXPECT_EQ(statics[2]->blockx, 3);
    EXPECT_EQ(statics[2]->screenx, 22 * (2 - 6 + 7));
    EXPECT_EQ(statics[2]->screeny, 22 * (2 + 6 - 7) - 20);
    EXPECT_EQ(Entities(block)[64]->kind, KIND_STATIC);
    // Both items lie within the land's rectangle, so the bounds stay as they were: item 77 covers
    // x 66 to 86 and y 2 to 22.
    ExpectRect(block.GetBoundsRect(), before.x, before.y, before.w, before.h);

    block.DeleteDynamic(77);
    block.DeleteDynamic(0);  // the map's own statics are not items
    // Fetched again because the earlier vector still holds the pointer of the removed item.
    statics = OfKind(block, KIND_STATIC);
    ASSERT_EQ(statics.size(), 3u);
    EXPECT_EQ(statics[1]->objectserial, 78u);
}

TEST(MapBlock, CharactersGoLastWithTheirAnchor) {
    WorldGlobals world;
    world.Load();
    cMapblock block;
    block.Generate(1, 1, world.Images());
    // AddCharacter prints a line to standard output, so the capture has to start before the call.
    testing::internal::CaptureStdout();
    block.AddCharacter(9, -3, 10, 2, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Act_Char\n");
    const cEntity* c = Entities(block).back();
    EXPECT_EQ(c->kind, KIND_CHARACTER);
    EXPECT_EQ(c->x, -3);
    EXPECT_EQ(c->y, 10);
    // -3 % 8 is -3 and 10 % 8 is 2.
    EXPECT_EQ(c->screenx, 22 * (-3 - 2 + 7));
    // The stored cell stays as given, outside 0 to 7, while the anchor uses the remainders. C++
    // gives a remainder the sign of the dividend, so -3 stays -3. Here y is 22 * -8 - 8 = -184,
    // the last 8 being 4 pixels for each unit of z 2.
    EXPECT_EQ(c->screeny, 22 * (-3 + 2 - 7) - 8);
    EXPECT_EQ(static_cast<const cStaticCharacter*>(c)->characterserial, 9u);
}

TEST(MapBlock, GroundAndWalkHeights) {
    WorldGlobals world;
    world.tiledata.SetStatic(0x500, 0x00000200, 2);   // surface
    world.tiledata.SetStatic(0x501, 0x00000040, 10);  // impassable
    world.Load();
    world.map->SetCell(2, 2, 1, 0);
    world.map->SetCell(3, 3, 1, 4);
    world.map->AddStatic(2, 2, 5, 0x500);
    world.map->AddStatic(4, 4, 0, 0x501);
    cMapblock block;
    block.Generate(0, 0, world.Images());
    struct Case {
        unsigned x, y;
        int z, expected;
    } cases[] = {
        {2, 2, 0, 0},    // the top at 7 is more than 5 above the walker
        {2, 2, 2, 7},    // within reach: stands on the surface
        {3, 3, 0, 4},    // bare ground
        {4, 4, 0, 255},  // wall
        {4, 4, 10, 0},   // above the wall's top
        {8, 0, 0, 255},  // outside the block
        {0, 0xFFFFFFFFu, 0, 255},
    };
    // 255 means the cell cannot be entered. The surface's top is 5 + 2 = 7, so a walker at z 2
    // just reaches it, the difference being 5. At z 10 the wall, which spans 0 to 10, no longer
    // blocks, and the answer is the ground's 0, not the wall's top.
    for (const Case& c : cases) {
        EXPECT_EQ(block.GetWalkZ(c.x, c.y, c.z), c.expected) << c.x << "," << c.y << " z " << c.z;
    }
    EXPECT_EQ(block.GetGroundZ(3, 3), 4);
    // Past the block's edge this gives 0, where GetWalkZ gives 255; 0 is also an ordinary height,
    // so a caller cannot tell the two apart.
    EXPECT_EQ(block.GetGroundZ(3, 8), 0);
}

}  // namespace

TEST(MapBlock, ObjectsMadePastTheReservedRoomKeepTheirOwnMemory) {
    // Land cells and statics share the list's chunks: a reservation, then far more objects
    // than it and than one chunk holds, of both sizes, then an adopted item among them.
    StaticObjectList list;
    list.Reserve(10);
    const int count = 700;
    for (int i = 0; i < count; ++i) {
        cEntity* e = i % 3 == 0 ? static_cast<cEntity*>(list.AddGround()) : list.AddStatic();
        e->kind = i % 3 == 0 ? KIND_GROUND : KIND_STATIC;
        e->x = count - i;  // sorts them backwards
        e->tileid = 3 * i;
        // Holds the object's own number, from which the check after sorting works out the tile id
        // and x it must still have.
        e->tileheight = i;
    }
    auto* item = new cStaticObject();
    item->kind = KIND_STATIC;
    item->objectserial = 5;
    // The list takes ownership of the item here. Its x is 0, below the 1 to 700 of the others, so
    // sorting puts it first among the statics.
    list.InsertDynamic(item);
    list.Sort();
    ASSERT_EQ(list.size(), static_cast<size_t>(count + 1));
    // Sorted: the land cells, then the statics, each by x; each object kept its values.
    int grounds = 0;
    const cEntity* previous = nullptr;
    for (const cEntity* e : list) {
        const int i = e->tileheight;
        EXPECT_EQ(e->tileid, 3 * i);
        EXPECT_EQ(e->x, e == item ? 0 : count - i);
        if (previous) {
            // Within a kind x must rise strictly, which holds because no two objects share an x.
            // When the kind rises, x may start low again.
            EXPECT_TRUE(previous->kind < e->kind || previous->x < e->x) << i;
        }
        grounds += e->kind == KIND_GROUND;
        previous = e;
    }
    // Every third object from 0 is ground: (700 + 2) / 3 = 234, rounded down.
    EXPECT_EQ(grounds, (count + 2) / 3);
    list.DeleteDynamic(5);  // the adopted item is deleted as it came (the sanitizers check)
    EXPECT_EQ(list.size(), static_cast<size_t>(count));
}
