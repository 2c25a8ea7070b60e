/*
 * Checks the block cache from creation to eviction: a block is generated on its first request,
 * stored under a key packed from its two coordinates, and handed back as the same pointer
 * afterwards. Most tests load a fake world first and pass its images to CreateBlock; the world's
 * count of map reads shows whether a block was generated again or refused early.
 */
#include <gtest/gtest.h>

#include "CapturedLog.h"
#include "WorldTestUtil.h"
#include "renderer/world/MapBlock.h"
#include "renderer/world/MapBuffer.h"

namespace {

// Each generation reads four map blocks (the block and three neighbours).
const int READS_PER_GENERATION = 4;

TEST(MapBuffer, BlocksAreGeneratedOnceAndKeyedByCoordinates) {
    WorldGlobals world;
    world.Load();
    cMapbuffer buffer;
    cMapblock* first = buffer.CreateBlock(3, 4, world.Images());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetBlockX(), 3);
    EXPECT_EQ(first->GetBlockY(), 4);
    EXPECT_EQ(buffer.CreateBlock(3, 4, world.Images()), first);
    EXPECT_EQ(buffer.Get(3, 4), first);
    // A second generation would make this 8, so the repeated CreateBlock and the Get read nothing.
    EXPECT_EQ(world.map->mapReads, READS_PER_GENERATION);
    // The x coordinate fills the high 16 bits: 1 * 65536 + 2 = 65538. Swapped coordinates
    // therefore give another key.
    EXPECT_EQ(cMapbuffer::Key(1, 2), 65538u);
    EXPECT_EQ(buffer.Get(4, 3), nullptr);
}

TEST(MapBuffer, CoordinatesOutsideTheKeyRangeGiveNothing) {
    WorldGlobals world;
    world.Load();
    cMapbuffer buffer;
    struct Case {
        // Cut to 16 bits, 65536 and -65536 would become 0 and -1 would become 65535, aliasing
        // valid blocks.
        int bx, by;
    } const cases[] = {{-1, 5}, {5, -1}, {65536, 0}, {0, 65536}, {-65536, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(buffer.CreateBlock(c.bx, c.by, world.Images()), nullptr) << c.bx << "," << c.by;
        EXPECT_EQ(buffer.Get(c.bx, c.by), nullptr) << c.bx << "," << c.by;
    }
    // Refusal comes before any map access and leaves no empty entry behind.
    EXPECT_EQ(world.map->mapReads, 0);
    EXPECT_EQ(buffer.Count(), 0u);
    EXPECT_NE(buffer.CreateBlock(65535, 65535, world.Images()), nullptr);
}

TEST(MapBuffer, BlocksThatCannotBeGeneratedAreKeptUnderTheirOwnKey) {
    cMapbuffer buffer;  // no map source: blocks stay empty
    cMapblock* a = buffer.CreateBlock(3, 4, nullptr);
    cMapblock* b = buffer.CreateBlock(5, 6, nullptr);
    ASSERT_NE(a, nullptr);
    // Failed generation still yields a distinct, cached block, so a repeated request returns it.
    EXPECT_NE(a, b);
    EXPECT_EQ(buffer.CreateBlock(3, 4, nullptr), a);
    EXPECT_EQ(buffer.Get(5, 6), b);
    EXPECT_EQ(buffer.Count(), 2u);
    EXPECT_EQ(a->Objects().size(), 0u);
}

TEST(MapBuffer, FreeBufferEvictsAtMostOneBlockOutsideTheWindow) {
    WorldGlobals world;
    world.Load();
    cMapbuffer buffer;
    buffer.CreateBlock(88, 50, world.Images());
    buffer.CreateBlock(100, 100, world.Images());
    buffer.CreateBlock(112, 100, world.Images());
    buffer.CreateBlock(111, 89, world.Images());  // exactly at the window's corner
    struct Step {
        int bx, by;
        bool remaining[4];  // (88, 50), (100, 100), (112, 100), (111, 89)
    } const steps[] = {
        {88, 50, {false, true, true, true}},
        {112, 100, {false, true, false, true}},
        {111, 89, {false, true, false, true}},
    };
    const int blocks[4][2] = {{88, 50}, {100, 100}, {112, 100}, {111, 89}};
    for (const Step& s : steps) {
        // The window reaches 11 blocks each way, inclusive: x = 88 and x = 112 are 12 away, while
        // (111, 89) is exactly 11 on both axes. The first two calls remove one block each and the
        // third finds none to remove.
        buffer.FreeBuffer(100, 100, 11);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(buffer.Get(blocks[i][0], blocks[i][1]) != nullptr, s.remaining[i])
                << "after evicting " << s.bx << "," << s.by << ": block " << i;
        }
    }
}

// The object count follows what is buffered: refused blocks add nothing.
TEST(MapBuffer, ClearEmptiesAndAddRefusesNullAndDuplicates) {
    CapturedLog captured;
    {
        WorldGlobals world;
        world.Load();
        cMapbuffer buffer;
        buffer.Clear();
        EXPECT_FALSE(buffer.Add(nullptr));
        cMapblock* stored = buffer.CreateBlock(7, 8, world.Images());
        cMapblock* twin = new cMapblock();
        twin->Generate(7, 8, world.Images());
        const size_t each = stored->Objects().size();
        // With no objects per block, the count checks below would pass trivially.
        ASSERT_GT(each, 0u);
        EXPECT_FALSE(buffer.Add(twin));
        EXPECT_EQ(buffer.Get(7, 8), stored);
        // A refused block still belongs to the caller; the accepted one below is left to the
        // buffer.
        delete twin;
        cMapblock* other = new cMapblock();
        other->Generate(9, 9, world.Images());
        EXPECT_TRUE(buffer.Add(other));
        EXPECT_EQ(buffer.Get(9, 9), other);
        EXPECT_EQ(buffer.ObjectCount(), 2 * each);
        buffer.Remove(7, 8);
        EXPECT_EQ(buffer.ObjectCount(), each);
        buffer.Clear();
        EXPECT_EQ(buffer.ObjectCount(), 0u);
        EXPECT_EQ(buffer.Get(7, 8), nullptr);
        EXPECT_EQ(buffer.Get(9, 9), nullptr);
        EXPECT_EQ(buffer.Count(), 0u);
    }
    std::string log = captured.Text();
    EXPECT_NE(log.find("CRITICAL Error (src/renderer/world/MapBuffer.cpp,"), std::string::npos)
        << log;
    EXPECT_NE(log.find("): NULL block in Mapbuffer::Add(Mapblock *)\n"), std::string::npos) << log;
}

}  // namespace
