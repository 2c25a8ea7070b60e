// The decoded images a batch run's drawing threads share, and the blit that lets several
// threads draw one image at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "DrawnArt.h"
#include "TestUtil.h"
#include "loaders/ArtLoader.h"
#include "loaders/GroundTextureLoader.h"
#include "renderer/kernels/Kernels.h"
#include "renderer/screen/SDLScreen.h"
#include "renderer/world/ImageStore.h"
#include "renderer/world/StretchMap.h"
#include "renderer/world/StretchMapCache.h"
#include "writer/ArtWriter.h"
#include "writer/TexmapWriter.h"

namespace {

using Kind = ImageStore::Kind;

const int kLand = 40, kStatics = 40, kTextures = 40;

// Files holding land art 0..39, statics 0x4000..0x4027 and textures 0..39, each image
// filled with a colour of its own id.
class ImageStoreTest : public testing::Test {
protected:
    void SetUp() override {
        writer::ArtWriter art;
        writer::TexmapWriter tex;
        for (int id = 0; id < kLand; ++id) {
            art.AddLand(id, std::vector<uint16_t>(44 * 44, static_cast<uint16_t>(id + 1)));
        }
        for (int i = 0; i < kStatics; ++i) {
            art.AddStatic(i, 8, 8, std::vector<uint16_t>(64, static_cast<uint16_t>(i + 1)));
        }
        for (int id = 0; id < kTextures; ++id) {
            tex.AddSolid(id, 64, static_cast<uint16_t>(id + 1));
        }
        art.Write(dir / "art.mul", dir / "artidx.mul");
        tex.Write(dir / "texmaps.mul", dir / "texidx.mul");
        artLoader = std::make_unique<cArtLoader>(dir / "art.mul", dir / "artidx.mul");
        texLoader = std::make_unique<cGroundTextureLoader>(dir / "texmaps.mul", dir / "texidx.mul");
    }

    static std::vector<std::pair<Kind, uint32_t>> AllIds() {
        std::vector<std::pair<Kind, uint32_t>> ids;
        for (uint32_t id = 0; id < kLand; ++id) {
            ids.push_back({Kind::LandArt, id});
            ids.push_back({Kind::StaticArt, 0x4000 + id});
            ids.push_back({Kind::GroundTexture, id});
        }
        return ids;
    }

    TempDir dir;
    std::unique_ptr<cArtLoader> artLoader;
    std::unique_ptr<cGroundTextureLoader> texLoader;
};

// Four threads asking for the same images in different orders get the same image of
// each id, decoded once.
TEST_F(ImageStoreTest, EachImageIsDecodedOnceAndShared) {
    ImageStore store(artLoader.get(), texLoader.get(), ImageStore::kDefaultBudget, 4);
    const auto ids = AllIds();
    std::vector<std::vector<Texture*>> got(4);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) {
        threads.emplace_back([&, k] {
            store.RowBoundary(k);
            for (size_t n = 0; n < ids.size(); ++n) {
                size_t i = k % 2 ? ids.size() - 1 - n : n;
                got[k].push_back(store.Get(ids[i].first, ids[i].second));
            }
            store.RowBoundary(k, true);
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(store.Decoded(), ids.size());
    for (size_t n = 0; n < ids.size(); ++n) {
        ASSERT_NE(got[0][n], nullptr);
        EXPECT_EQ(got[2][n], got[0][n]);
        EXPECT_EQ(got[1][ids.size() - 1 - n], got[0][n]);
    }
    const uint16_t* land = static_cast<const uint16_t*>(got[0][3 * 5]->surface->pixels);
    EXPECT_EQ(land[22 * got[0][15]->surface->pitch / 2 + 22], 6);  // land art 5 is colour 6
}

// Ids out of range and kinds whose file is missing give null and hold nothing; an id
// without an image is held as an empty image, decoded once.
TEST_F(ImageStoreTest, MissingImagesAndIds) {
    ImageStore store(artLoader.get(), nullptr, ImageStore::kDefaultBudget, 1);
    EXPECT_EQ(store.Get(Kind::GroundTexture, 1), nullptr);
    EXPECT_EQ(store.Get(Kind::LandArt, 1), nullptr);  // land art needs both files, as before
    EXPECT_EQ(store.Get(Kind::StaticArt, 0x3FFF), nullptr);
    EXPECT_EQ(store.Get(Kind::StaticArt, 0x10000), nullptr);
    Texture* none = store.Get(Kind::StaticArt, 0x5000);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->surface, nullptr);
    EXPECT_EQ(store.Get(Kind::StaticArt, 0x5000), none);
    EXPECT_EQ(store.Decoded(), 1u);
}

// Past the budget the oldest images go at a row boundary, but an image a reader got
// before stays readable until that reader has passed a boundary too (AddressSanitizer
// would see it freed); an evicted image asked for again is decoded again.
TEST_F(ImageStoreTest, EvictionPastTheBudgetSparesImagesInUse) {
    const size_t budget = 8 * 1024;  // a few 64 x 64 textures (8 KiB each)
    ImageStore store(artLoader.get(), texLoader.get(), budget, 2);
    store.RowBoundary(0);
    store.RowBoundary(1);
    Texture* first = store.Get(Kind::GroundTexture, 0);
    for (uint32_t id = 1; id < kTextures; ++id) {
        store.Get(Kind::GroundTexture, id);
    }
    EXPECT_GT(store.HeldBytes(), budget);
    store.RowBoundary(1);  // reader 1 evicts; reader 0 still holds `first`
    EXPECT_LE(store.HeldBytes(), budget);
    EXPECT_EQ(TexelSource(first->surface).At(0), cGroundTextureLoader::ConvertPixel(1));
    store.RowBoundary(0);
    store.RowBoundary(1);  // now every reader has passed a boundary: freed
    uint64_t before = store.Decoded();
    Texture* again = store.Get(Kind::GroundTexture, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(store.Decoded(), before + 1);
    EXPECT_EQ(TexelSource(again->surface).At(0), cGroundTextureLoader::ConvertPixel(1));
}

// Images whose pixels are carved from the store's own memory and, once that is used up,
// from the heap are the loaders' own images byte for byte (land art's transparent corners
// included), and so are those decoded again after eviction; static art, held as its runs,
// draws the same bytes.
TEST_F(ImageStoreTest, ImagesInTheStoresMemoryAreTheLoadersImages) {
    ImageStore store(artLoader.get(), texLoader.get(), 48 * 1024, 1);
    for (int round = 0; round < 2; ++round) {
        store.RowBoundary(0);  // the second round comes after eviction
        for (const auto& [kind, id] : AllIds()) {
            std::unique_ptr<Texture> own(kind == Kind::GroundTexture
                                             ? texLoader->LoadTexture555(static_cast<int>(id))
                                             : artLoader->LoadArt(static_cast<int>(id)));
            const Texture* got = store.Get(kind, id);
            if (kind == Kind::StaticArt) {
                // Held as the mapped file's runs: drawn as the decoded image is blitted.
                ASSERT_NE(got->Runs(), nullptr);
                const SDL_Rect clip = {0, 0, 12, 10};
                EXPECT_EQ(DrawnBytes(DrawArtOf(*got), 12, 10, 2, 1, clip),
                          DrawnBytes(BlitSurfaceOf(*own), 12, 10, 2, 1, clip))
                    << "image " << id << " round " << round;
                continue;
            }
            const SDL_Surface* a = got->surface;
            const SDL_Surface* b = own->surface;
            ASSERT_EQ(a->w, b->w);
            ASSERT_EQ(a->h, b->h);
            ASSERT_EQ(a->format->BytesPerPixel, b->format->BytesPerPixel);
            EXPECT_EQ(a->flags & SDL_SRCCOLORKEY, b->flags & SDL_SRCCOLORKEY);
            for (int y = 0; y < a->h; ++y) {
                ASSERT_EQ(memcmp(static_cast<const uint8_t*>(a->pixels) + y * a->pitch,
                                 static_cast<const uint8_t*>(b->pixels) + y * b->pitch,
                                 static_cast<size_t>(a->w) * a->format->BytesPerPixel),
                          0)
                    << "image " << id << " row " << y << " round " << round;
            }
        }
    }
    EXPECT_GT(store.Decoded(), AllIds().size());
    store.RowBoundary(0, true);
}

// Threads drawing while others evict everything at every boundary (ThreadSanitizer and
// AddressSanitizer runs check the hand-over); every image read has its own colour.
TEST_F(ImageStoreTest, ReadersAndEvictionRunTogether) {
    ImageStore store(artLoader.get(), texLoader.get(), 1, 3);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 3; ++k) {
        threads.emplace_back([&, k] {
            store.RowBoundary(k);
            for (int row = 0; row < 200; ++row) {
                uint32_t id = static_cast<uint32_t>((row * 7 + k) % kTextures);
                Texture* t = store.Get(Kind::GroundTexture, id);
                wrong +=
                    TexelSource(t->surface).At(4095) != cGroundTextureLoader::ConvertPixel(id + 1);
                store.RowBoundary(k);
            }
            store.RowBoundary(k, true);
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(store.Decoded(), static_cast<uint64_t>(kTextures));
}

// A w x (2w + 2) 5-5-5 image keyed with `key`, of random pixels (top bit and all): in row r
// < w only pixel r is the key, in row w + r only pixel r is not; then a row with a quarter
// of its pixels the key and a row with none. Each pixel of a row thus falls on every place
// of a group of pixels drawn together, as the image is moved across a clip edge.
SDL_Surface* KeyedImage(int w, uint16_t key, std::mt19937& random) {
    const int h = 2 * w + 2;
    SDL_Surface* image =
        SDL_CreateRGBSurface(SDL_SWSURFACE | SDL_SRCCOLORKEY, w, h, 16, 0x7C00, 0x03E0, 0x001F, 0);
    SDL_SetColorKey(image, SDL_SRCCOLORKEY, key);
    for (int y = 0; y < h; ++y) {
        uint16_t* row =
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(image->pixels) + y * image->pitch);
        for (int x = 0; x < w; ++x) {
            uint32_t r = random();
            bool keyed = y < w ? x == y : y < 2 * w ? x != y - w : y == 2 * w && r % 4 == 0;
            row[x] = keyed ? key : static_cast<uint16_t>(r >> 8);
        }
    }
    return image;
}

SDL_Surface* Surface24(int w, int h) {
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0);
}

// The blit of colour-keyed 16-bit images writes what SDL's blit writes, with
// the kernels of every instruction set the CPU has, for images 1 to 17 pixels wide at every column
// across the clip's sides and at rows across its top and bottom, over random bytes. The surfaces'
// rows have no padding: an image at the bottom right ends at the last byte of the surface's memory
// (AddressSanitizer runs check that nothing past it is touched).
TEST(BlitWhole, SameBytesAsTheLibraryBlit) {
    const int kW = 48, kH = 40;
    const struct {
        const char* what;
        SDL_Rect clip;
        uint16_t key;
    } cases[] = {
        {"whole surface", {0, 0, kW, kH}, 0},
        {"clip inside the surface", {5, 3, 27, 30}, 0},
        {"another key", {0, 0, kW, kH}, 0x8421},
    };
    std::mt19937 random(7);
    SDL_Surface* ours = Surface24(kW, kH);
    SDL_Surface* library = Surface24(kW, kH);
    ASSERT_EQ(ours->pitch, 3 * kW);
    std::vector<uint8_t> background(static_cast<size_t>(ours->pitch) * kH);
    for (uint8_t& b : background) {
        b = static_cast<uint8_t>(random());
    }
    for (const auto& c : cases) {
        const int left = c.clip.x, right = c.clip.x + c.clip.w;
        const int top = c.clip.y, bottom = c.clip.y + c.clip.h;
        for (int w = 1; w <= 17; ++w) {
            SDL_Surface* image = KeyedImage(w, c.key, random);
            ASSERT_NE(image, nullptr);
            const int h = image->h;
            for (int x = left - w; x <= right; ++x) {
                for (int y : {top - h + 1, top - 1, top + 2, bottom - h, bottom - 2}) {
                    for (SDL_Surface* s : {ours, library}) {
                        memcpy(s->pixels, background.data(), background.size());
                        SDL_Rect clip = c.clip;
                        SDL_SetClipRect(s, &clip);
                    }
                    SDL_Rect at = {static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
                    SDL_BlitSurface(image, nullptr, library, &at);
                    for (kernels::Level level : kernels::SupportedLevels()) {
                        const kernels::ScopedLevel forced(level);
                        memcpy(ours->pixels, background.data(), background.size());
                        BlitWhole(image, ours, x, y);
                        ASSERT_EQ(memcmp(ours->pixels, library->pixels, background.size()), 0)
                            << c.what << ": " << w << " wide at " << x << ", " << y << ", "
                            << kernels::Name(level);
                    }
                }
            }
            SDL_FreeSurface(image);
        }
    }
    SDL_FreeSurface(ours);
    SDL_FreeSurface(library);
}

}  // namespace
