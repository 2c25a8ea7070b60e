/*
 * Builds small texmaps.mul and texidx.mul pairs in a temporary folder, loads them back through
 * cGroundTextureLoader and compares the textures with the values put in. Each test fills a
 * TexmapWriter, writes both files, and only then opens the loader on them. Between them the tests
 * pin down colour conversion, the choice of texture side, and the null result for unusable ids and
 * index entries.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "TestUtil.h"
#include "loaders/GroundTextureLoader.h"
#include "renderer/world/StretchMap.h"
#include "writer/TexmapWriter.h"

namespace {

// Suits only the 32-bit surfaces from LoadTexture; the two-byte 5-5-5 ones are read through
// TexelSource instead.
uint32_t Px32(const Texture& t, int x, int y) {
    return SurfacePixel<uint32_t>(t.surface, x, y);
}

struct TexFiles {
    // Must stay the first member: the initialisers of both paths use it, and members are
    // initialised in declaration order.
    TempDir dir;
    std::string tex = dir / "texmaps.mul";
    std::string index = dir / "texidx.mul";
    void Write(const writer::TexmapWriter& w) { w.Write(tex, index); }
    std::unique_ptr<cGroundTextureLoader> Open() {
        return std::make_unique<cGroundTextureLoader>(tex, index);
    }
};

TEST(GroundTextures, ColoursAreWidenedToOpaque32Bit) {
    // Each five-bit channel moves up by three with its low bits left zero, and red lands in the
    // lowest byte: 0x4210 holds 16 in each channel, giving 0x80 three times. The top file bit has
    // no effect, so 0x8000 matches 0x0000.
    struct Case {
        uint16_t file;
        uint32_t word;
    } cases[] = {
        {0x7C00, 0xFF0000F8}, {0x03E0, 0xFF00F800}, {0x001F, 0xFFF80000}, {0x7FFF, 0xFFF8F8F8},
        {0x4210, 0xFF808080}, {0x0000, 0xFF000000}, {0x8000, 0xFF000000}, {0xFFFF, 0xFFF8F8F8},
    };
    // The filler differs from every case, so a flipped or shifted row would show up.
    std::vector<uint16_t> pixels(64 * 64, 0x1234);
    for (size_t i = 0; i < std::size(cases); ++i) {
        pixels[64 * 63 + i] = cases[i].file;  // the last row: rows run from the top
    }
    TexFiles f;
    writer::TexmapWriter w;
    w.Add(0, 64, pixels);
    f.Write(w);
    auto loader = f.Open();
    std::unique_ptr<Texture> t(loader->LoadTexture(0));
    ASSERT_NE(t, nullptr);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Px32(*t, static_cast<int>(i), 63), cases[i].word) << std::hex << cases[i].file;
        EXPECT_EQ(cGroundTextureLoader::ConvertPixel(cases[i].file), cases[i].word);
    }
    EXPECT_EQ(Px32(*t, 0, 0), cGroundTextureLoader::ConvertPixel(0x1234));
    // The 5-5-5 forms the batch store keeps, copied and left in place in the file: the same
    // colours as their texels are read. The one in place has the file's very bytes.
    std::unique_ptr<Texture> copied(loader->LoadTexture555(0));
    // Declared after the loader, so it is destroyed before it.
    std::unique_ptr<Texture> inPlace(loader->ViewTexture555(0));
    for (const Texture* narrow : {copied.get(), inPlace.get()}) {
        ASSERT_NE(narrow, nullptr);
        ASSERT_EQ(narrow->surface->format->BytesPerPixel, 2);
        // Black has to stay opaque here too, so no colour may be keyed out.
        EXPECT_FALSE(narrow->surface->flags & SDL_SRCCOLORKEY);
        const TexelSource texels(narrow->surface);
        for (size_t i = 0; i < std::size(cases); ++i) {
            EXPECT_EQ(texels.At(64 * 63 + static_cast<uint32_t>(i)), cases[i].word)
                << std::hex << cases[i].file;
        }
        EXPECT_EQ(texels.At(0), cGroundTextureLoader::ConvertPixel(0x1234));
    }
    EXPECT_EQ(memcmp(inPlace->surface->pixels, pixels.data(), 2 * pixels.size()), 0);
}

TEST(GroundTextures, SizeFollowsTheExtraFieldAndTheLengthMustMatch) {
    // Only an extra of 1 selects side 128; 0, 2 and -1 all give 64. The length must then be side *
    // side * 2, so 8192 or 32768 bytes, and 8190 fails for being one pixel short.
    struct Case {
        int32_t extra;
        size_t length;
        int side;  // 0: no texture
    } cases[] = {
        {1, 32768, 128}, {0, 8192, 64}, {2, 8192, 64}, {-1, 8192, 64},
        {1, 8192, 0},    {0, 32768, 0}, {0, 8190, 0},  {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.extra << " " << c.length);
        TexFiles f;
        writer::TexmapWriter w;
        w.AddRaw(0, std::vector<uint8_t>(c.length, 0x21), c.extra);
        f.Write(w);
        auto loader = f.Open();
        std::unique_ptr<Texture> t(loader->LoadTexture(0));
        if (!c.side) {
            EXPECT_EQ(t, nullptr);
            continue;
        }
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetWidth(), c.side);
        EXPECT_EQ(t->GetHeight(), c.side);
        // The far corner shows that the data fills the whole square.
        EXPECT_EQ(Px32(*t, c.side - 1, c.side - 1), cGroundTextureLoader::ConvertPixel(0x2121));
    }
}

TEST(GroundTextures, IdsAndEntriesOutsideTheFilesGiveNothing) {
    TexFiles f;
    writer::TexmapWriter w;
    w.AddSolid(0, 64, 0x7FFF);
    w.SetRawEntry(2, 4096, 8192, 0);  // half past the end of texmaps.mul
    w.SetRawEntry(3, -8, 8192, 0);
    w.SetRawEntry(4, 0, -1, 0);
    f.Write(w);
    auto loader = f.Open();
    // The highest entry set is 4, so the count is 5 and includes entry 1, which was never filled.
    ASSERT_EQ(loader->GetCount(), 5u);
    testing::internal::CaptureStderr();
    for (int id : {-1, 1, 2, 3, 4, 5, 0x7FFFFFFF}) {
        EXPECT_EQ(loader->LoadTexture(id), nullptr) << id;
    }
    testing::internal::GetCapturedStderr();
    std::unique_ptr<Texture> t(loader->LoadTexture(0));
    EXPECT_NE(t, nullptr);
}

}  // namespace
