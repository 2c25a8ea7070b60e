// Characters and items: movement and turning over time, equipment, skills, the lists, and
// drawing a character with its body and equipment animations.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "CapturedLog.h"
#include "TestUtil.h"
#include "base/Config.h"
#include "legacy/DynamicObjects.h"
#include "legacy/Game.h"
#include "loaders/AnimLoader.h"
#include "renderer/draw/Characters.h"
#include "renderer/world/AnimBuffer.h"
#include "renderer/world/DrawContext.h"
#include "renderer/world/MapBlock.h"
#include "renderer/world/MapBuffer.h"
#include "writer/AnimWriter.h"
#include "writer/MapWriter.h"

namespace {

// ---- Movement and turning ----

struct MoveCase {
    const char* name;
    float facing;
    uint8_t direction;
    float start[3];
    bool move;  // MoveTo(dest) before the calls
    float dest[3];
    float t;
    int calls;
    float facingAfter;
    float after[3];
    bool movingAfter;
};

const MoveCase kMoves[] = {
    // 350 toward 0 is -10 degrees: up through 355 to 360, which wraps to 0.
    {"WrapsUpward1", 350, 0, {0, 0, 0}, false, {0, 0, 0}, 1.0f / 150, 1, 355, {0, 0, 0}, false},
    {"WrapsUpward2", 350, 0, {0, 0, 0}, false, {0, 0, 0}, 1.0f / 150, 2, 0, {0, 0, 0}, false},
    // 2 toward 270 is +92 degrees: down through 0 to 357.
    {"WrapsDownward", 2, 6, {0, 0, 0}, false, {0, 0, 0}, 1.0f / 150, 1, 357, {0, 0, 0}, false},
    // Exactly opposite turns upward.
    {"Opposite", 180, 0, {0, 0, 0}, false, {0, 0, 0}, 1.0f / 150, 1, 185, {0, 0, 0}, false},
    // A step larger than what is left lands on the target.
    {"LandsOnTarget", 42, 1, {0, 0, 0}, false, {0, 0, 0}, 1.0f / 150, 1, 45, {0, 0, 0}, false},
    {"NoTimeNoTurn", 90, 0, {0, 0, 0}, false, {0, 0, 0}, 0, 3, 90, {0, 0, 0}, false},
    // No time still moves: the speed becomes 0.01, five times that along the path.
    {"NoTimeStillMoves", 0, 0, {0, 0, 0}, true, {10, 0, 0}, 0, 1, 0, {0.05f, 0, 0}, true},
    {"PartOfTheWay", 0, 0, {0, 0, 0}, true, {3, 4, 0}, 0.2f, 1, 0, {0.9f, 1.2f, 0}, true},
    {"Arrives", 0, 0, {0, 0, 0}, true, {3, 4, 0}, 1, 1, 0, {3, 4, 0}, false},
    // Altitude counts one tenth in the distance but moves by its true difference.
    {"AltitudeOnly", 0, 0, {0, 0, 0}, true, {0, 0, 10}, 0.1f, 1, 0, {0, 0, 7.5f}, true},
    {"AtRest", 0, 0, {1, 2, 3}, false, {9, 9, 9}, 1, 2, 0, {1, 2, 3}, false},
};

void PrintTo(const MoveCase& m, std::ostream* out) {
    *out << m.name;
}

class Moving : public ::testing::TestWithParam<MoveCase> {};

TEST_P(Moving, FacingAndPositionAfterHandle) {
    const MoveCase& m = GetParam();
    cCharacter c;
    c.facing = m.facing;
    c.direction = m.direction;
    c.x = m.start[0];
    c.y = m.start[1];
    c.z = m.start[2];
    if (m.move) {
        c.MoveTo(m.dest[0], m.dest[1], m.dest[2]);
        EXPECT_TRUE(c.moving);
        EXPECT_EQ(c.x, m.start[0]);  // MoveTo itself does not move
    } else {
        c.destx = m.dest[0];
        c.desty = m.dest[1];
        c.destz = m.dest[2];
    }
    for (int i = 0; i < m.calls; ++i) {
        c.Handle(m.t);
    }
    EXPECT_NEAR(c.facing, m.facingAfter, 1e-3);
    EXPECT_GE(c.facing, 0.0f);
    EXPECT_LT(c.facing, 360.0f);
    EXPECT_NEAR(c.x, m.after[0], 1e-5);
    EXPECT_NEAR(c.y, m.after[1], 1e-5);
    EXPECT_NEAR(c.z, m.after[2], 1e-4);
    EXPECT_EQ(c.moving, m.movingAfter);
}

INSTANTIATE_TEST_SUITE_P(Character, Moving, ::testing::ValuesIn(kMoves),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(Character, ArrivalStopsExactlyOnTheDestination) {
    cCharacter c;
    c.MoveTo(2.5f, -1.0f, 4.0f);
    int calls = 0;
    while (c.moving && calls < 1000) {
        c.Handle(0.05f);
        ++calls;
    }
    EXPECT_FALSE(c.moving);
    EXPECT_GT(calls, 1);
    EXPECT_EQ(c.x, 2.5f);
    EXPECT_EQ(c.y, -1.0f);
    EXPECT_EQ(c.z, 4.0f);
}

TEST(CharacterList, HandleAdvancesEveryCharacter) {
    cCharacterList list;
    for (unsigned serial : {7u, 3u, 5u}) {
        list.Add(serial)->MoveTo(10, 0, 0);
    }
    list.Handle(0.2f);
    for (unsigned serial : {3u, 5u, 7u}) {
        EXPECT_NEAR(list.Get(serial)->x, 1.5f, 1e-5) << serial;
    }
}

// ---- Lists, equipment and skills ----

TEST(CharacterList, AddFindsOrMakesDeleteAndClearDestroy) {
    cCharacterList list;
    cCharacter* c = list.Add(0x1234);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->serial, 0x1234u);
    EXPECT_EQ(c->bodyid, 0);
    EXPECT_FALSE(c->moving);
    EXPECT_EQ(c->animframe, 0);
    c->bodyid = 400;
    EXPECT_EQ(list.Add(0x1234), c);
    EXPECT_EQ(c->bodyid, 400);  // unchanged by the second Add
    EXPECT_EQ(list.Get(0x1234), c);
    EXPECT_EQ(list.Get(0x1235), nullptr);
    list.Add(0xFFFFFFFF);
    list.Delete(99);  // not in the list
    EXPECT_EQ(list.Count(), 2u);
    list.Delete(0x1234);
    EXPECT_EQ(list.Get(0x1234), nullptr);
    EXPECT_NE(list.Get(0xFFFFFFFF), nullptr);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
}

TEST(DynamicObjectList, AddFindsOrMakesDeleteAndClearDestroy) {
    cDynamicObjectList list;
    cDynamicObject* o = list.Add(42);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->serial, 42u);
    EXPECT_EQ(list.Add(42), o);
    EXPECT_EQ(list.Get(42), o);
    EXPECT_EQ(list.Get(43), nullptr);
    list.Delete(43);
    EXPECT_EQ(list.Count(), 1u);
    list.Delete(42);
    EXPECT_EQ(list.Get(42), nullptr);
    list.Add(1);
    list.Add(2);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
}

TEST(Character, EquipmentByLayerAndSkillsById) {
    cCharacter c;
    EXPECT_EQ(c.GetEquip(3), nullptr);
    cCharacterEquip* e = c.AddEquip(3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->layer, 3);
    EXPECT_EQ(e->animid, 10);
    EXPECT_EQ(c.AddEquip(3), e);
    EXPECT_EQ(c.GetEquip(3), e);
    // The item keeps the low 16 bits of its layer; the list keys by all 32.
    cCharacterEquip* high = c.AddEquip(0x10003);
    EXPECT_NE(high, e);
    EXPECT_EQ(high->layer, 3);
    EXPECT_EQ(c.GetEquip(3), e);
    EXPECT_EQ(c.EquipCount(), 2u);

    sSkillEntry* s = c.skill(25);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->value, 0u);
    EXPECT_EQ(s->base, 0u);
    s->value = 800;
    EXPECT_EQ(c.skill(25), s);
    EXPECT_EQ(c.skill(25)->value, 800u);
    EXPECT_NE(c.skill(26), s);

    c.ClearEquip();
    EXPECT_EQ(c.GetEquip(3), nullptr);
    EXPECT_EQ(c.EquipCount(), 0u);
    c.ClearSkills();
    EXPECT_EQ(c.SkillCount(), 0u);
    EXPECT_EQ(c.skill(25)->value, 0u);
}

// ---- Drawing ----

const uint16_t RED = 0x7C00;
const uint16_t GREEN = 0x03E0;
const uint16_t BLUE = 0x001F;
const uint16_t WHITE = 0x7FFF;

// A frame of w x h pixels of palette index `index`, with its top-left pixel transparent.
writer::AnimFrame Block(uint8_t index, int16_t cx, int16_t cy, uint16_t w, uint16_t h) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h, index);
    pixels[0] = 0;
    return writer::AnimFrameFromIndices(cx, cy, w, h, pixels);
}

// An animation whose frame i has the colour colours[i] at palette index i + 1.
writer::Animation Frames(const std::vector<uint16_t>& colours, int16_t cx, int16_t cy, uint16_t w,
                         uint16_t h) {
    writer::Animation a;
    for (size_t i = 0; i < colours.size(); ++i) {
        a.palette[i + 1] = colours[i];
        a.frames.push_back(Block(static_cast<uint8_t>(i + 1), cx, cy, w, h));
    }
    return a;
}

// The 24-bit drawing surface of the batch path (red in the lowest byte).
std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> Surface(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0);
    SDL_FillRect(s, nullptr, 0);
    return {s, SDL_FreeSurface};
}

uint16_t At(SDL_Surface* s, int x, int y) {
    const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + 3 * x;
    // Back to 5-5-5 to compare with the palette.
    return static_cast<uint16_t>((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
}

// The bounding box of the pixels that are not black.
struct Box {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
};
Box LitBox(SDL_Surface* s) {
    Box b;
    for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            if (At(s, x, y) != 0) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
        }
    }
    return b;
}

// Animation files with bodies 1 (two frames, red then green), 2 (no animation) and
// equipment animations 3 (one frame, blue) and 4 (two frames, white), all frames 6 x 4
// centred at (1, 2).
class CharacterDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        writer::AnimWriter w;
        w.Add(getAnimationBase(1), Frames({RED, GREEN}, 1, 2, 6, 4));
        w.Add(getAnimationBase(3), Frames({BLUE}, 1, 2, 6, 4));
        w.Add(getAnimationBase(4), Frames({WHITE, WHITE}, 1, 2, 3, 2));
        w.Write(dir / "anim.mul", dir / "anim.idx");
        pAnimLoader = new cAnimLoader(dir / "anim.mul", dir / "anim.idx");
        pAnimBuffer = new AnimBuffer();
    }
    void TearDown() override {
        delete pAnimBuffer;
        pAnimBuffer = nullptr;
        delete pAnimLoader;
        pAnimLoader = nullptr;
        nConfig::ResetDefaults();
    }

    TempDir dir;
};

TEST_F(CharacterDrawing, BodyFrameIsPlacedByItsCentreAndTheCounterWraps) {
    cCharacter c;
    c.bodyid = 1;
    c.animframe = 2;  // equal to the frame count: frame 0 is drawn
    auto s = Surface(64, 64);
    DrawCharacter(&c, 20, 30, s.get());
    EXPECT_EQ(c.animframe, 1);
    // Top-left at (20 - 1, 30 - 4 - 2); its own top-left pixel is transparent.
    EXPECT_EQ(At(s.get(), 19, 24), 0);
    EXPECT_EQ(At(s.get(), 20, 24), RED);
    EXPECT_EQ(At(s.get(), 24, 27), RED);
    Box b = LitBox(s.get());
    EXPECT_EQ(b.x0, 19);
    EXPECT_EQ(b.y0, 24);
    EXPECT_EQ(b.x1, 24);
    EXPECT_EQ(b.y1, 27);

    DrawCharacter(&c, 20, 30, s.get());
    EXPECT_EQ(c.animframe, 2);
    EXPECT_EQ(At(s.get(), 20, 24), GREEN);
}

TEST_F(CharacterDrawing, EquipmentInLayerOrderWithTheBodysFrame) {
    cCharacter c;
    c.bodyid = 1;
    c.AddEquip(5)->animid = 3;   // blue, one frame
    c.AddEquip(2)->animid = 4;   // white, smaller, under the blue one
    c.AddEquip(30)->animid = 4;  // beyond the drawn layers
    auto s = Surface(64, 64);
    DrawCharacter(&c, 20, 30, s.get());
    // Layer 5 is drawn after layer 2 and covers it; the body is under both.
    EXPECT_EQ(At(s.get(), 20, 24), BLUE);
    EXPECT_EQ(At(s.get(), 24, 27), BLUE);

    // Frame 1: the blue item has no such frame, so the white one shows over the body.
    auto s2 = Surface(64, 64);
    DrawCharacter(&c, 20, 30, s2.get());
    EXPECT_EQ(c.animframe, 2);
    EXPECT_EQ(At(s2.get(), 20, 26), WHITE);  // white frame: 3 x 2 at (19, 26)
    EXPECT_EQ(At(s2.get(), 24, 27), GREEN);  // the body beside it
}

TEST_F(CharacterDrawing, BodyWithoutAnimationShowsItsItemsInFrameZero) {
    cCharacter c;
    c.bodyid = 2;  // nothing in the files
    c.animframe = 7;
    c.AddEquip(1)->animid = 4;
    auto s = Surface(64, 64);
    DrawCharacter(&c, 20, 30, s.get());
    EXPECT_EQ(c.animframe, 1);
    Box b = LitBox(s.get());
    EXPECT_EQ(b.x0, 19);
    EXPECT_EQ(b.y0, 26);
    EXPECT_EQ(b.x1, 21);
    EXPECT_EQ(b.y1, 27);
    EXPECT_EQ(At(s.get(), 21, 27), WHITE);
}

TEST_F(CharacterDrawing, NothingIsTouchedWithoutAnimationBufferOrCharacter) {
    cCharacter c;
    c.bodyid = 1;
    c.AddEquip(0)->animid = 3;
    auto s = Surface(64, 64);
    DrawCharacter(nullptr, 20, 30, s.get());
    DrawCharacter(&c, 20, 30, nullptr);
    delete pAnimBuffer;
    pAnimBuffer = nullptr;
    DrawCharacter(&c, 20, 30, s.get());
    EXPECT_EQ(LitBox(s.get()).x1, -1);
    EXPECT_EQ(c.animframe, 1);
}

// A character placed into a generated block is drawn by the object pass at its cell's
// anchor, and only when characters are in the kind set.
TEST_F(CharacterDrawing, ObjectPassDrawsAPlacedCharacterAtItsAnchor) {
    CapturedLog log;
    writer::MapWriter map;
    map.FillBlock(1, 1, 3, 0);
    map.Write(dir / "map0.mul", dir / "statics0.mul", dir / "staidx0.mul");
    TearDown();  // Game makes its own readers
    nConfig::mulpath = dir.path;
    ASSERT_TRUE(pGame.Init());
    ASSERT_NE(pCharacterList, nullptr);
    ASSERT_NE(pDynamicObjectList, nullptr);
    cCharacter* c = pCharacterList->Add(9);
    c->bodyid = 1;
    DrawContext& view = *pGame.View();
    cMapblock* block = view.Block(1, 1);
    ASSERT_NE(block, nullptr);
    block->AddCharacter(9, 8 + 3, 8 + 2, 5, c);  // cell (3, 2), z 5

    auto s = Surface(1024, 1024);
    block->RenderStatics(view, 100, 300, s.get(), nullptr, KIND_STATIC);
    EXPECT_EQ(LitBox(s.get()).x1, -1);
    EXPECT_EQ(c->animframe, 0);
    block->RenderStatics(view, 100, 300, s.get(), nullptr, KIND_CHARACTER);
    // Anchor (22 * 8, 22 * -2 - 20) = (176, -64) in the block; frame top-left at
    // anchor - (1, 4 + 2).
    Box b = LitBox(s.get());
    EXPECT_EQ(b.x0, 100 + 176 - 1);
    EXPECT_EQ(b.y0, 300 - 64 - 6);
    EXPECT_EQ(b.x1, 100 + 176 - 1 + 5);
    EXPECT_EQ(b.y1, 300 - 64 - 6 + 3);
    EXPECT_EQ(At(s.get(), 100 + 176, 300 - 70), RED);
    EXPECT_EQ(c->animframe, 1);

    // The block buffer, whose block refers to the character, goes before the lists.
    EXPECT_TRUE(pGame.DeInit());
    EXPECT_EQ(pCharacterList, nullptr);
    EXPECT_EQ(pDynamicObjectList, nullptr);
}

}  // namespace
