/*
 * Writes small animation files into a temporary directory, reads them back through cAnimLoader and
 * checks the decoded frames, then checks how AnimBuffer keeps what the loader returns. The helpers
 * build an animation with a plain palette, store it as id 0 and hand back the decoded result, so a
 * test can state its input as frames and runs and its output as lit pixels. Two globals are shared
 * with the code under test: texture_mem, compared before and after, and pAnimLoader, which the
 * buffer fixture sets before a test and clears afterwards.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "TestUtil.h"
#include "loaders/AnimLoader.h"
#include "renderer/screen/SDLScreen.h"
#include "renderer/world/AnimBuffer.h"
#include "writer/AnimWriter.h"
#include "writer/ByteWriter.h"

namespace {

using writer::AnimFrame;
using writer::AnimRun;

// Members are initialised in declaration order, so dir has to stay first: both paths are built
// from it.
struct AnimFiles {
    TempDir dir;
    std::string mul = dir / "anim.mul";
    std::string idx = dir / "anim.idx";
};

// The pitch is in bytes and may exceed four times the width, so the row is found through a byte
// pointer before the cast to 32-bit pixels. Nothing is checked here: the caller keeps x and y
// inside the image.
uint32_t Pixel(const SDL_Surface* s, int x, int y) {
    const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
    return reinterpret_cast<const uint32_t*>(row)[x];
}

// The pixels of a frame image that are not transparent, as (x, y, value).
struct Lit {
    int x, y;
    uint32_t value;
    bool operator==(const Lit& o) const { return x == o.x && y == o.y && value == o.value; }
};
std::ostream& operator<<(std::ostream& out, const Lit& l) {
    return out << "(" << l.x << "," << l.y << ")=" << std::hex << l.value << std::dec;
}
// Scans row by row from the top, so expected lists must be ordered by y and then x. The whole word
// is compared with 0, so an opaque black pixel (0x000000FF) counts as lit.
std::vector<Lit> LitPixels(const SDL_Surface* s) {
    std::vector<Lit> lit;
    for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            if (Pixel(s, x, y) != 0) {
                lit.push_back({x, y, Pixel(s, x, y)});
            }
        }
    }
    return lit;
}

// Palette entry i is i (a dark blue) unless given.
writer::Animation WithFrames(std::vector<AnimFrame> frames) {
    writer::Animation a;
    for (int i = 0; i < 256; ++i) {
        a.palette[i] = static_cast<uint16_t>(i);
    }
    a.frames = std::move(frames);
    return a;
}

// The loader and the AnimFiles object are gone once this returns, so the animation must not depend
// on them. The caller owns the result, which is null when the loader gives none.
std::unique_ptr<cAnimation> LoadOne(const writer::Animation& a) {
    AnimFiles f;
    writer::AnimWriter w;
    w.Add(0, a);
    w.Write(f.mul, f.idx);
    cAnimLoader loader(f.mul, f.idx);
    return std::unique_ptr<cAnimation>(loader.LoadAnimation(0));
}

TEST(Anims, AnimationBase) {
    // The step per body is 110 below 200, 65 from 200 to 399 and 175 from 400 on: 199 * 110 =
    // 21890, 22000 + 199 * 65 = 34935, 35000 + 175 = 35175.
    struct Case {
        unsigned body, base;
    } cases[] = {{0, 0},       {1, 110},     {199, 21890}, {200, 22000},
                 {399, 34935}, {400, 35000}, {401, 35175}};
    for (const Case& c : cases) {
        EXPECT_EQ(getAnimationBase(c.body), c.base) << c.body;
    }
}

TEST(Anims, RunHeaderPlacesPixelsFromTheCentre) {
    // Pins the packing: x = -1 fills the top ten bits (0xFFC00000) and the length 3 sits in the
    // lowest ones.
    ASSERT_EQ(writer::RunHeader(-1, 0, 3), 0xFFC00003u);
    // The column is centre x plus the run's x, 5 - 1 = 4. The row is centre y plus height plus the
    // run's y, -10 + 20 + 0 = 10. The three pixels therefore start at (4, 10).
    AnimFrame frame{5, -10, 10, 20, {AnimRun{-1, 0, {7, 8, 9}}}};
    auto a = LoadOne(WithFrames({frame}));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->GetFrameCount(), 1u);
    sAnimationFrame* f = a->GetFrame(0);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->image, nullptr);
    EXPECT_EQ(f->centerx, 5);
    EXPECT_EQ(f->centery, -10);
    EXPECT_EQ(f->image->w, 10);
    EXPECT_EQ(f->image->h, 20);
    EXPECT_EQ(f->image->format->BitsPerPixel, 32);
    EXPECT_EQ(f->image->format->Rmask, 0xFF000000u);
    EXPECT_EQ(f->image->format->Amask, 0x000000FFu);
    // Palette entries 7, 8, 9 are blue 7, 8, 9: blue shifted by 3 into the second byte, alpha
    // lowest.
    EXPECT_EQ(LitPixels(f->image),
              (std::vector<Lit>{{4, 10, 0x38FF}, {5, 10, 0x40FF}, {6, 10, 0x48FF}}));
    EXPECT_EQ(a->GetFrame(1), nullptr);
}

// Each five-bit channel is shifted up by 3, so full intensity gives 0xF8, not 0xFF. The word
// 0x0000 becomes transparent, while 0x8000, black with bit 15 set, becomes opaque black.
TEST(Anims, PaletteConversion) {
    struct Case {
        uint16_t file;
        uint32_t pixel;
    } cases[] = {{0x7FFF, 0xF8F8F8FF}, {0x001F, 0x0000F8FF}, {0x7C00, 0xF80000FF},
                 {0x03E0, 0x00F800FF}, {0x8000, 0x000000FF}, {0x0000, 0x00000000}};
    writer::Animation a;
    // With centre 0 and height 1, y = -1 is image row 0. Pixel i holds index i + 1, the palette
    // entry filled from cases[i] below.
    AnimFrame frame{0, 0, 6, 1, {AnimRun{0, -1, {1, 2, 3, 4, 5, 6}}}};
    for (int i = 0; i < 6; ++i) {
        a.palette[i + 1] = cases[i].file;
    }
    a.frames = {frame};
    auto anim = LoadOne(a);
    ASSERT_NE(anim, nullptr);
    SDL_Surface* s = anim->GetFrame(0)->image;
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Pixel(s, i, 0), cases[i].pixel) << std::hex << cases[i].file;
    }
}

TEST(Anims, FramesInFileOrderAndRunsOutsideTheImageSkipped) {
    AnimFrame empty{1, 2, 3, 4, {}};
    // Centre 0 and height 2 put a run on row y + 2. The first run starts at column -2, so just its
    // third pixel lands, at (0, 0). The second starts at (3, 1) and loses the pixel at column 4.
    AnimFrame clipped{0,
                      0,
                      4,
                      2,
                      {AnimRun{-2, -2, {1, 2, 3}},  // first two pixels left of the image
                       AnimRun{3, -1, {4, 5}},      // second pixel right of it
                       AnimRun{0, -3, {6}},         // row above the image
                       AnimRun{0, 0, {7}},          // row below it
                       AnimRun{-511, 511, {8}}}};   // far outside
    auto a = LoadOne(WithFrames({empty, clipped}));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->GetFrameCount(), 2u);
    sAnimationFrame* first = a->GetFrame(0);
    EXPECT_EQ(first->centerx, 1);
    EXPECT_EQ(first->centery, 2);
    ASSERT_NE(first->image, nullptr);
    EXPECT_EQ(first->image->w, 3);
    EXPECT_TRUE(LitPixels(first->image).empty());
    EXPECT_EQ(LitPixels(a->GetFrame(1)->image), (std::vector<Lit>{{0, 0, 0x18FF}, {3, 1, 0x20FF}}));
}

TEST(Anims, FrameImagesAreCountedAndReleased) {
    // The counter is global and other tests may have moved it, so differences are compared, not
    // absolute values.
    int before = texture_mem;
    auto a = LoadOne(WithFrames({AnimFrame{0, 0, 3, 5, {}}, AnimFrame{0, 0, 7, 2, {}}}));
    ASSERT_NE(a, nullptr);
    // Four bytes are counted per pixel: 15 + 14 = 29 pixels make 116 bytes.
    EXPECT_EQ(texture_mem - before, (15 + 14) * 4);
    a->ClearFrames();
    EXPECT_EQ(a->GetFrameCount(), 0u);
    EXPECT_EQ(texture_mem, before);
    a->AddFrame();
    a.reset();
    EXPECT_EQ(texture_mem, before);
}

TEST(Anims, CountAndMissingIds) {
    AnimFiles f;
    writer::AnimWriter w;
    w.Add(3, WithFrames({AnimFrame{0, 0, 1, 1, {}}}));
    w.Add(4, WithFrames({}));  // no frames
    w.Write(f.mul, f.idx, 1000);
    {
        std::ofstream out(f.idx, std::ios::binary | std::ios::app);
        out.write("\0\0\0\0\0", 5);
    }
    cAnimLoader loader(f.mul, f.idx);
    EXPECT_EQ(loader.GetCount(), 1000u);
    std::unique_ptr<cAnimation> present(loader.LoadAnimation(3));
    EXPECT_NE(present, nullptr);
    // Ids -1 and 1000 lie just outside the index, 0 and 999 are entries without data, and 4 was
    // added without frames.
    for (int id : {-1, 0, 4, 999, 1000}) {
        EXPECT_EQ(std::unique_ptr<cAnimation>(loader.LoadAnimation(id)), nullptr) << id;
    }
}

// A record written byte for byte; the frames that come out of it.
TEST(Anims, DamagedRecords) {
    // The palette takes 512 bytes. The frame count is at 512 and the offset table at 516, with
    // offsets counted from 512. The single frame's header is at 520, its width and height at 524
    // and its first run header at 528.
    std::vector<uint8_t> good =
        writer::AnimationBytes(WithFrames({AnimFrame{0, 0, 2, 1, {AnimRun{0, -1, {1, 2}}}}}));
    auto with32 = [&](size_t at, uint32_t v) {
        writer::ByteWriter b;
        b.bytes = good;
        b.patch32(at, v);
        return b.bytes;
    };
    // Damage to the palette, count or offset table refuses the whole animation; a bad frame header
    // keeps the frame but leaves its image null; a damaged run still leaves an image. Width is the
    // low half of the size word: 0x10001000 is 4096 x 4096, 0x00050000 is width 0 and height 5.
    struct Case {
        const char* what;
        std::vector<uint8_t> record;
        int frames;  // -1: no animation
        bool image;
    } cases[] = {
        {"well formed", good, 1, true},
        {"shorter than the palette", std::vector<uint8_t>(good.begin(), good.begin() + 300), -1,
         false},
        {"no frame count", std::vector<uint8_t>(good.begin(), good.begin() + 514), -1, false},
        {"offset table past the end", with32(512, 100), -1, false},
        {"absurd frame count", with32(512, 0xFFFFFFFF), -1, false},
        {"frame header past the end", with32(516, 1000), 1, false},
        {"frame header cut short", with32(516, static_cast<uint32_t>(good.size() - 512 - 4)), 1,
         false},
        {"frame of absurd size", with32(520 + 4, 0x10001000), 1, false},
        {"frame of width 0", with32(520 + 4, 0x00050000), 1, false},
        {"record cut inside the runs", std::vector<uint8_t>(good.begin(), good.end() - 6), 1, true},
        {"run longer than the record", with32(528, writer::RunHeader(0, -1, 4095)), 1, true},
    };
    for (const Case& c : cases) {
        AnimFiles f;
        writer::AnimWriter w;
        w.files.Add(0, c.record);
        w.Write(f.mul, f.idx);
        cAnimLoader loader(f.mul, f.idx);
        std::unique_ptr<cAnimation> a(loader.LoadAnimation(0));
        ASSERT_EQ(a ? static_cast<int>(a->GetFrameCount()) : -1, c.frames) << c.what;
        if (a) {
            EXPECT_EQ(a->GetFrame(0)->image != nullptr, c.image) << c.what;
        }
    }
}

TEST(Anims, DamagedIndexEntries) {
    struct Case {
        const char* what;
        int32_t lookup, length;
        bool decoded;
    } cases[] = {
        {"length -1", 0, -1, false},
        {"length 0", 0, 0, false},
        {"negative lookup", -12, 600, false},
        {"lookup past the end", 1 << 24, 600, false},
        {"length beyond any animation", 0, 0x7FFFFFFF, false},
        {"length past the end of the file", 0, 1 << 20, true},
    };
    for (const Case& c : cases) {
        AnimFiles f;
        writer::AnimWriter w;
        w.Add(0, WithFrames({AnimFrame{0, 0, 1, 1, {AnimRun{0, -1, {3}}}}}));
        // The record stays well formed; just its index entry is replaced, so the outcome depends
        // on lookup and length alone.
        w.files.SetRawEntry(0, c.lookup, c.length, 0);
        w.Write(f.mul, f.idx);
        cAnimLoader loader(f.mul, f.idx);
        std::unique_ptr<cAnimation> a(loader.LoadAnimation(0));
        EXPECT_EQ(a != nullptr, c.decoded) << c.what;
    }
}

// Counts the requests that reach the reader.
class CountingLoader : public cAnimLoader {
public:
    using cAnimLoader::cAnimLoader;
    // Counts before asking the base class, so requests that find nothing are counted too.
    cAnimation* LoadAnimation(int id) override {
        ++reads;
        return cAnimLoader::LoadAnimation(id);
    }
    int reads = 0;
};

class AnimBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        writer::AnimWriter w;
        w.Add(0, WithFrames({AnimFrame{0, 0, 4, 4, {}}}));
        w.Add(1, WithFrames({AnimFrame{0, 0, 2, 2, {}}}));
        // The index has 600 entries but data for two, which leaves room for ids that are in range
        // yet empty.
        w.Write(files.mul, files.idx, 600);
        loader = std::make_unique<CountingLoader>(files.mul, files.idx);
        pAnimLoader = loader.get();
    }
    // The global is a plain pointer to the fixture's loader, so it is cleared before that loader
    // is destroyed.
    void TearDown() override { pAnimLoader = nullptr; }

    AnimFiles files;
    std::unique_ptr<CountingLoader> loader;
};

TEST_F(AnimBufferTest, SameIdIsReadOnce) {
    AnimBuffer buffer;
    cAnimation* a = buffer.GetAnimation(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetFrameCount(), 1u);
    EXPECT_EQ(buffer.GetAnimation(0), a);
    EXPECT_EQ(loader->reads, 1);
}

TEST_F(AnimBufferTest, MissingAnimationIsKeptEmpty) {
    // One read for two requests shows that a failed load is remembered as an empty animation, not
    // tried again.
    AnimBuffer buffer;
    cAnimation* a = buffer.GetAnimation(7);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetFrameCount(), 0u);
    EXPECT_EQ(a->GetFrame(0), nullptr);
    EXPECT_EQ(buffer.GetAnimation(7), a);
    EXPECT_EQ(loader->reads, 1);
}

TEST_F(AnimBufferTest, OldestIsEvictedAfter501) {
    AnimBuffer buffer;
    for (int id = 0; id < 501; ++id) {
        ASSERT_NE(buffer.GetAnimation(id), nullptr);
    }
    // A hit does not make the entry younger: id 0 is still the first to go below, so eviction
    // follows loading order, not last use.
    buffer.GetAnimation(0);
    EXPECT_EQ(loader->reads, 501);  // all 501 are held
    buffer.GetAnimation(501);       // the 502nd evicts the first
    buffer.GetAnimation(0);
    EXPECT_EQ(loader->reads, 503);
    buffer.GetAnimation(2);  // still held: only id 1 made way for id 0
    EXPECT_EQ(loader->reads, 503);
}

TEST_F(AnimBufferTest, IdsWithoutASlotAreRefusedWithoutAsking) {
    AnimBuffer buffer;
    // Slots end at 65499. Cut to 16 bits, -1 and 0x10000 would turn into 65535 and 0, so the range
    // has to be checked on the full int.
    for (int id : {-1, 0x10000, 65500, 65535}) {
        EXPECT_EQ(buffer.GetAnimation(id), nullptr) << id;
    }
    // This id is beyond the 600 index entries but has a slot, so the loader is asked once and an
    // empty animation is kept.
    EXPECT_NE(buffer.GetAnimation(65499), nullptr);
    EXPECT_EQ(loader->reads, 1);
}

TEST_F(AnimBufferTest, NoReaderGivesNull) {
    pAnimLoader = nullptr;
    AnimBuffer buffer;
    EXPECT_EQ(buffer.GetAnimation(0), nullptr);
    EXPECT_EQ(loader->reads, 0);
}

TEST_F(AnimBufferTest, FrameMemoryIsReleasedWithTheBuffer) {
    int before = texture_mem;
    {
        AnimBuffer buffer;
        buffer.GetAnimation(0);
        buffer.GetAnimation(1);
        // One 4 x 4 and one 2 x 2 image at four bytes per pixel: 80 bytes, given back when the
        // inner scope destroys the buffer.
        EXPECT_EQ(texture_mem - before, (16 + 4) * 4);
    }
    EXPECT_EQ(texture_mem, before);
}

}  // namespace
