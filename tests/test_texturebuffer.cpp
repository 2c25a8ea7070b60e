/*
 * Checks how TextureBuffer hands out images: which ids it accepts, that a repeated request gives
 * the same pointer, and that a missing image is remembered as an empty one. The buffer finds its
 * readers through the globals pArtLoader and pGroundTextureLoader, so the fixture writes small
 * files, opens readers on them and sets the globals before each test. To tell a cached answer from
 * a new read, a test swaps in readers over different files and asks again.
 */
#include <gtest/gtest.h>

#include <memory>

#include "TestUtil.h"
#include "loaders/ArtLoader.h"
#include "loaders/GroundTextureLoader.h"
#include "renderer/world/TextureBuffer.h"
#include "writer/ArtWriter.h"
#include "writer/TexmapWriter.h"

namespace {

std::vector<uint16_t> Land(uint16_t colour) {
    return std::vector<uint16_t>(44 * 44, colour);
}

// Readers over small worlds, installed in the globals for the buffer to find.
class BufferTest : public testing::Test {
protected:
    void SetUp() override {
        writer::ArtWriter art;
        // Art ids below 0x4000 are land and the rest are statics shifted by 0x4000, so static 0 is
        // art id 0x4000 and static 0xBFFF is 0xFFFF. The widths 44, 2 and 4 tell the three images
        // apart.
        art.AddLand(0x3FFF, Land(1));
        art.AddStatic(0, 2, 1, {5, 5});
        art.AddStatic(0xBFFF, 4, 1, {6, 6, 6, 6});
        art.Write(dir / "art.mul", dir / "artidx.mul");
        writer::TexmapWriter tex;
        tex.AddSolid(7, 64, 0x7FFF);
        tex.Write(dir / "texmaps.mul", dir / "texidx.mul", 0x4000);
        artLoader = std::make_unique<cArtLoader>(dir / "art.mul", dir / "artidx.mul");
        texLoader = std::make_unique<cGroundTextureLoader>(dir / "texmaps.mul", dir / "texidx.mul");
        pArtLoader = artLoader.get();
        pGroundTextureLoader = texLoader.get();
    }
    // Runs before the fixture's members are destroyed, so the globals never point at a deleted
    // reader.
    void TearDown() override {
        pArtLoader = nullptr;
        pGroundTextureLoader = nullptr;
    }

    // Readers over other files in which every id asked for below has an image: if the
    // buffer asked a reader again, it would get a real image instead of its cached one.
    void SwapInFullReaders() {
        writer::ArtWriter art;
        for (uint32_t id : {5u, 0x10u}) {
            art.AddLand(id, Land(2));
        }
        // These are art ids 0x4001 and 0x5234, two of the ids the missing-image test asks for.
        for (uint32_t tile : {1u, 0x1234u}) {
            art.AddStatic(tile, 2, 1, {3, 3});
        }
        art.Write(dir / "art2.mul", dir / "artidx2.mul");
        writer::TexmapWriter tex;
        tex.AddSolid(9, 64, 1);
        tex.Write(dir / "texmaps2.mul", dir / "texidx2.mul");
        // Assigning destroys the old readers, so the globals must be set again before the buffer
        // is used.
        artLoader = std::make_unique<cArtLoader>(dir / "art2.mul", dir / "artidx2.mul");
        texLoader =
            std::make_unique<cGroundTextureLoader>(dir / "texmaps2.mul", dir / "texidx2.mul");
        pArtLoader = artLoader.get();
        pGroundTextureLoader = texLoader.get();
    }

    // Members are destroyed in reverse order: the buffer first, then the readers, and the folder
    // last, after the readers over its files.
    TempDir dir;
    std::unique_ptr<cArtLoader> artLoader;
    std::unique_ptr<cGroundTextureLoader> texLoader;
    TextureBuffer buffer;
};

TEST_F(BufferTest, LandArtAskedAsArtSharesTheGroundArtCache) {
    Texture* land = buffer.GetGroundTexture(0x3FFF);
    ASSERT_NE(land, nullptr);
    EXPECT_EQ(land->GetWidth(), 44);
    EXPECT_EQ(buffer.GetArtTexture(0x3FFF), land);
    Texture* first = buffer.GetArtTexture(0x4000);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetWidth(), 2);
    EXPECT_EQ(buffer.GetArtTexture(0x4000), first);
}

TEST_F(BufferTest, StaticArtUpTo0xFFFFIsCached) {
    Texture* last = buffer.GetArtTexture(0xFFFF);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetWidth(), 4);
    SwapInFullReaders();  // no image 0xFFFF there: a second read would give an empty one
    EXPECT_EQ(buffer.GetArtTexture(0xFFFF), last);
    EXPECT_EQ(last->GetWidth(), 4);
}

TEST_F(BufferTest, IdsOutOfRangeGiveNull) {
    EXPECT_EQ(buffer.GetArtTexture(0x10000), nullptr);
    EXPECT_EQ(buffer.GetArtTexture(-1), nullptr);
    EXPECT_EQ(buffer.GetGroundTexture(-1), nullptr);
    // 0x4000 is the first id past the land range, although it is a valid id for GetArtTexture.
    EXPECT_EQ(buffer.GetGroundTexture(0x4000), nullptr);
    EXPECT_EQ(buffer.GetGroundTexmap(0x4000), nullptr);
    EXPECT_EQ(buffer.GetGroundTexmap(-1), nullptr);
}

TEST_F(BufferTest, MissingImagesAreCachedEmptyAndNotReadAgain) {
    struct Case {
        const char* what;
        // A pointer to member lets one table drive all three getters.
        Texture* (TextureBuffer::*get)(int);
        int id;
    } cases[] = {
        {"land", &TextureBuffer::GetGroundTexture, 5},
        {"land as art", &TextureBuffer::GetArtTexture, 0x10},
        {"static", &TextureBuffer::GetArtTexture, 0x4001},
        {"static beyond the art index", &TextureBuffer::GetArtTexture, 0x5234},
        {"ground texture", &TextureBuffer::GetGroundTexmap, 9},
    };
    std::vector<Texture*> empties;
    for (const Case& c : cases) {
        Texture* t = (buffer.*c.get)(c.id);
        ASSERT_NE(t, nullptr) << c.what;
        EXPECT_EQ(t->GetWidth(), 0) << c.what;
        EXPECT_EQ(t->GetHeight(), 0) << c.what;
        empties.push_back(t);
    }
    SwapInFullReaders();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ((buffer.*c.get)(c.id), empties[i]) << c.what;
        // The width is checked as well as the pointer, since a second read could fill the same
        // object in place.
        EXPECT_EQ(empties[i]->GetWidth(), 0) << c.what;
    }
}

TEST_F(BufferTest, GroundTexturesAreCached) {
    Texture* t = buffer.GetGroundTexmap(7);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetWidth(), 64);
    EXPECT_EQ(buffer.GetGroundTexmap(7), t);
}

TEST_F(BufferTest, AbsentReadersGiveNull) {
    // A land image needs both readers, while static art needs only the art reader, as the request
    // for 0x4000 shows.
    pGroundTextureLoader = nullptr;
    EXPECT_EQ(buffer.GetGroundTexture(0x3FFF), nullptr);  // even with the art reader present
    EXPECT_EQ(buffer.GetGroundTexmap(7), nullptr);
    EXPECT_NE(buffer.GetArtTexture(0x4000), nullptr);
    pArtLoader = nullptr;
    // Asks for an id not requested before; 0x4000 could be answered from the cache.
    EXPECT_EQ(buffer.GetArtTexture(0xFFFF), nullptr);
    // Nothing missing was cached while the readers were absent.
    pArtLoader = artLoader.get();
    pGroundTextureLoader = texLoader.get();
    ASSERT_NE(buffer.GetGroundTexture(0x3FFF), nullptr);
    EXPECT_EQ(buffer.GetGroundTexture(0x3FFF)->GetWidth(), 44);
    EXPECT_EQ(buffer.GetArtTexture(0xFFFF)->GetWidth(), 4);
}

}  // namespace
