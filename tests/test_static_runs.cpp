// Static images drawn straight from their records' runs write what the blit of their
// decoded images writes, whether the runs are the art file's own bytes or a copy.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DrawnArt.h"
#include "TestUtil.h"
#include "loaders/ArtLoader.h"
#include "renderer/kernels/Kernels.h"
#include "writer/ArtWriter.h"

namespace {

// Pixel memory of `capacity` bytes, handed out front to back.
class Slab final : public PixelMemory {
public:
    explicit Slab(size_t capacity) : bytes(capacity) {}
    void* Allocate(size_t n) override {
        const size_t size = (n + 15) & ~size_t{15};
        if (size > bytes.size() - used) {
            return nullptr;
        }
        used += size;
        return bytes.data() + used - size;
    }
    bool Holds(const void* p) const {
        const uint8_t* at = static_cast<const uint8_t*>(p);
        return at >= bytes.data() && at < bytes.data() + bytes.size();
    }

private:
    std::vector<uint8_t> bytes;
    size_t used = 0;
};

const int kImages = 20;
const int kRows = 6;

// Image i is (i < 19 ? i + 1 : 37) pixels wide. Its rows have runs of every length: row 0
// is opaque, rows 1 to 3 have every third, every ninth and about every second pixel
// transparent, row 4 one pixel only, row 5 none. Colours are random 15-bit values with
// and without bit 15 (0 is transparent: 0x8000 is an opaque black).
std::vector<uint16_t> Pixels(int w, std::mt19937& random) {
    std::vector<uint16_t> p(static_cast<size_t>(w) * kRows);
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t r = random();
            const bool clear = y == 1   ? x % 3 == 1
                               : y == 2 ? x % 9 == 4
                               : y == 3 ? r % 2 == 0
                               : y == 4 ? x != w / 2
                                        : y == 5;
            const uint16_t colour = r % 5 == 0 ? 0x8000 : static_cast<uint16_t>(r >> 8 | 1);
            p[static_cast<size_t>(y * w + x)] = clear ? 0 : colour;
        }
    }
    return p;
}

int Width(int i) {
    return i < 19 ? i + 1 : 37;
}

writer::ArtWriter Images() {
    std::mt19937 random(11);
    writer::ArtWriter art;
    for (int i = 0; i < kImages; ++i) {
        art.AddStatic(static_cast<uint32_t>(i), Width(i), kRows, Pixels(Width(i), random));
    }
    return art;
}

// Draws `view` and the decoded image at every column across the clip's sides and at rows
// across its top and bottom, into 24-bit targets (with the kernels of every instruction set
// the CPU has: the runs pixel by pixel, eight and sixteen at a time), and at a few places
// into 32-bit ones.
void ExpectSameDrawing(const Texture& view, const Texture& decoded, const std::string& what) {
    ASSERT_NE(decoded.surface, nullptr) << what;
    ASSERT_EQ(view.GetWidth(), decoded.GetWidth()) << what;
    ASSERT_EQ(view.GetHeight(), decoded.GetHeight()) << what;
    const int kW = 48, kH = 24;
    const SDL_Rect clip = {5, 3, 30, 16};
    const int w = view.GetWidth(), h = view.GetHeight();
    for (int x = clip.x - w; x <= clip.x + clip.w; ++x) {
        for (int y :
             {clip.y - h + 1, clip.y - 1, clip.y + 2, clip.y + clip.h - h, clip.y + clip.h - 2}) {
            const auto blitted = DrawnBytes(BlitSurfaceOf(decoded), kW, kH, x, y, clip);
            for (kernels::Level level : kernels::SupportedLevels()) {
                const kernels::ScopedLevel forced(level);
                ASSERT_EQ(DrawnBytes(DrawArtOf(view), kW, kH, x, y, clip), blitted)
                    << what << " at " << x << ", " << y << ", " << kernels::Name(level);
            }
        }
    }
    for (int x : {clip.x - 1, clip.x + 3, clip.x + clip.w - 2}) {
        ASSERT_EQ(DrawnBytes(DrawArtOf(view), kW, kH, x, clip.y, clip, 32),
                  DrawnBytes(BlitSurfaceOf(decoded), kW, kH, x, clip.y, clip, 32))
            << what << " on a 32-bit target at " << x;
    }
}

TEST(StaticRuns, DrawnFromTheMappedFileAsTheDecodedImage) {
    TempDir dir;
    Images().Write(dir / "art.mul", dir / "artidx.mul");
    cArtLoader loader(dir / "art.mul", dir / "artidx.mul");
    for (int i = 0; i < kImages; ++i) {
        const int id = 0x4000 + i;
        std::unique_ptr<Texture> view(loader.ViewStaticArt(id, nullptr));
        std::unique_ptr<Texture> decoded(loader.LoadStaticArt(id));
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->Runs(), nullptr) << "a whole record in a mapped file is not copied";
        EXPECT_EQ(view->surface, nullptr);
        ExpectSameDrawing(*view, *decoded, "image " + std::to_string(i));
    }
}

// Records read from a container are copied into the given memory; without room there,
// they are decoded.
TEST(StaticRuns, RecordsReadFromAContainerAreCopied) {
    TempDir dir;
    Images().WriteContainer(dir / "art.uop");
    cArtLoader loader(ContainerPath{dir / "art.uop", dir / "art.mul"});
    Slab room(64 * 1024), full(0);
    for (int i = 0; i < kImages; ++i) {
        const int id = 0x4000 + i;
        std::unique_ptr<Texture> decoded(loader.LoadStaticArt(id));
        std::unique_ptr<Texture> copied(loader.ViewStaticArt(id, &room));
        ASSERT_NE(copied, nullptr);
        ASSERT_NE(copied->Runs(), nullptr);
        EXPECT_TRUE(room.Holds(copied->Runs()->data)) << "the runs must outlive the read";
        ExpectSameDrawing(*copied, *decoded, "copied image " + std::to_string(i));
        for (PixelMemory* none :
             {static_cast<PixelMemory*>(&full), static_cast<PixelMemory*>(nullptr)}) {
            std::unique_ptr<Texture> fallback(loader.ViewStaticArt(id, none));
            ASSERT_NE(fallback, nullptr);
            EXPECT_EQ(fallback->Runs(), nullptr);
            ExpectSameDrawing(*fallback, *decoded, "decoded image " + std::to_string(i));
        }
    }
}

}  // namespace
