#include "renderer/screen/SDLScreen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "loaders/StaticArtRecord.h"
#include "loaders/Texture.h"
#include "renderer/screen/Avx2.h"

float BilinearTable[32][32][4];
SDLScreen* SDLscreen = nullptr;

void CalcBilinearTable() {
    for (int i = 0; i < 32; ++i) {
        float fy = static_cast<float>(i) * 0.03125f;
        for (int j = 0; j < 32; ++j) {
            float fx = static_cast<float>(j) * 0.03125f;
            BilinearTable[i][j][0] = fx * fy;
            BilinearTable[i][j][1] = (1.0f - fx) * fy;
            BilinearTable[i][j][2] = fx * (1.0f - fy);
            BilinearTable[i][j][3] = (1.0f - fx) * (1.0f - fy);
        }
    }
}

namespace {

bool Keyed555(const SDL_Surface* s) {
    const SDL_PixelFormat* f = s->format;
    return f->BytesPerPixel == 2 && f->Rmask == 0x7C00 && f->Gmask == 0x03E0 &&
           f->Bmask == 0x001F && f->Amask == 0 && f->colorkey <= 0xFFFF &&
           (s->flags & (SDL_SRCCOLORKEY | SDL_SRCALPHA | SDL_RLEACCEL)) == SDL_SRCCOLORKEY &&
           !SDL_MUSTLOCK(s) && s->pixels;
}

bool PackedRgb(const SDL_Surface* s) {
    const SDL_PixelFormat* f = s->format;
    return f->BytesPerPixel == 3 && f->Rmask == 0x0000FF && f->Gmask == 0x00FF00 &&
           f->Bmask == 0xFF0000 && SDL_BYTEORDER == SDL_LIL_ENDIAN && !SDL_MUSTLOCK(s) && s->pixels;
}

// The n pixels of a 5-5-5 row from src on, those that are not the key, to out (3 bytes
// each): each channel's five bits shifted up by three, as the media library's blit writes
// them.
inline void StorePixel(uint16_t p, uint8_t* out) {
    out[0] = static_cast<uint8_t>((p >> 7) & 0xF8);
    out[1] = static_cast<uint8_t>((p >> 2) & 0xF8);
    out[2] = static_cast<uint8_t>((p << 3) & 0xF8);
}

void BlitRowScalar(const uint8_t* src, int n, uint16_t key, uint8_t* out) {
    for (int k = 0; k < n; ++k) {
        uint16_t p;
        memcpy(&p, src + 2 * k, 2);
        if (p != key) {
            StorePixel(p, out + 3 * k);
        }
    }
}

// The n pixels of a run from src on to out, all of them drawn: a run's pixels are opaque
// whatever their value.
void RunScalar(const uint8_t* src, int n, uint8_t* out) {
    for (int k = 0; k < n; ++k) {
        uint16_t p;
        memcpy(&p, src + 2 * k, 2);
        StorePixel(p, out + 3 * k);
    }
}

#if defined(__SSE2__)
// Eight pixels' 24 bytes: bytes 0-15 in `first`, bytes 16-23 in the low half of `last`.
struct Bytes24 {
    __m128i first, last;
};

// Four 32-bit lanes whose highest byte is 0, as 12 packed bytes (the highest 4 are 0).
inline __m128i PackFour(__m128i lanes) {
    const __m128i low32 = _mm_set_epi32(0, -1, 0, -1);
    // Each 64-bit half: its first pixel in bytes 0-2, its second in bytes 3-5.
    const __m128i pairs = _mm_or_si128(_mm_and_si128(lanes, low32),
                                       _mm_srli_epi64(_mm_andnot_si128(low32, lanes), 8));
    const __m128i secondPair = _mm_unpackhi_epi64(_mm_setzero_si128(), pairs);
    return _mm_or_si128(_mm_move_epi64(pairs), _mm_srli_si128(secondPair, 2));
}

// Pixels 0-3 (`low`) and 4-7 (`high`), one per 32-bit lane, as 24 packed bytes.
inline Bytes24 PackEight(__m128i low, __m128i high) {
    const __m128i a = PackFour(low);
    const __m128i b = PackFour(high);
    return {_mm_or_si128(a, _mm_slli_si128(b, 12)), _mm_srli_si128(b, 4)};
}

// The bytes of eight 5-5-5 pixels, as BlitRowScalar writes them.
inline Bytes24 ColourBytes(__m128i pixels) {
    const __m128i low5 = _mm_set1_epi16(0xF8);
    const __m128i red = _mm_and_si128(_mm_srli_epi16(pixels, 7), low5);
    const __m128i green = _mm_and_si128(_mm_slli_epi16(pixels, 6), _mm_slli_epi16(low5, 8));
    const __m128i blue = _mm_and_si128(_mm_slli_epi16(pixels, 3), low5);
    const __m128i redGreen = _mm_or_si128(red, green);
    return PackEight(_mm_unpacklo_epi16(redGreen, blue), _mm_unpackhi_epi16(redGreen, blue));
}

// A mask of all ones in the bytes of the pixels whose 16-bit lane in `keyed` is all ones.
inline Bytes24 KeyedBytes(__m128i keyed) {
    const __m128i low24 = _mm_set1_epi32(0x00FFFFFF);
    return PackEight(_mm_and_si128(_mm_unpacklo_epi16(keyed, keyed), low24),
                     _mm_and_si128(_mm_unpackhi_epi16(keyed, keyed), low24));
}

// Where mask is set, the bytes of old; elsewhere, those of colours.
inline __m128i Select(__m128i mask, __m128i old, __m128i colours) {
    return _mm_or_si128(_mm_and_si128(mask, old), _mm_andnot_si128(mask, colours));
}

// Eight pixels from src on to out: none written when all are the key, all 24 bytes in two
// stores when none is. A group with both keeps the key pixels' bytes by reading them and
// writing them back unchanged: the target is the drawing thread's own. Writing a group
// twice leaves the same bytes as writing it once.
inline void BlitGroup(const uint8_t* src, __m128i key, uint8_t* out) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i keyed = _mm_cmpeq_epi16(pixels, key);
    const int keyedBytes = _mm_movemask_epi8(keyed);
    if (keyedBytes == 0xFFFF) {
        return;
    }
    Bytes24 colours = ColourBytes(pixels);
    if (keyedBytes != 0) {
        const Bytes24 mask = KeyedBytes(keyed);
        colours.first = Select(mask.first, _mm_loadu_si128(reinterpret_cast<const __m128i*>(out)),
                               colours.first);
        colours.last = Select(
            mask.last, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(out + 16)), colours.last);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), colours.first);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), colours.last);
}

// Two bits (2k and 2k + 1) for each of the eight pixels from src on that is not the key.
inline int OpaqueBits(const uint8_t* src, __m128i keys) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    return ~_mm_movemask_epi8(_mm_cmpeq_epi16(pixels, keys)) & 0xFFFF;
}

// The first of the n pixels (n at least 8) from src on that is not the key, or n.
int FirstOpaque(const uint8_t* src, int n, __m128i keys) {
    for (int k = 0;; k += 8) {
        k = std::min(k, n - 8);
        const int bits = OpaqueBits(src + 2 * k, keys);
        if (bits != 0) {
            return k + __builtin_ctz(static_cast<unsigned>(bits)) / 2;
        }
        if (k == n - 8) {
            return n;
        }
    }
}

// One past the last of the n pixels (n at least 8) from src on that is not the key, or 0.
int EndOpaque(const uint8_t* src, int n, __m128i keys) {
    for (int k = n - 8;; k -= 8) {
        k = std::max(k, 0);
        const int bits = OpaqueBits(src + 2 * k, keys);
        if (bits != 0) {
            return k + (32 - __builtin_clz(static_cast<unsigned>(bits))) / 2;
        }
        if (k == 0) {
            return 0;
        }
    }
}

// BlitRowScalar eight pixels at a time, from the row's first pixel that is not the key to
// its last: static images are opaque inside and transparent around, so with the groups
// starting and ending there, a row mostly has no group of both kinds, the costly one. A
// stretch whose width is not a multiple of eight ends with a group that overlaps the one
// before; rows narrower than eight go pixel by pixel. Nothing outside the row's n pixels
// is read or written.
void BlitRow(const uint8_t* src, int n, uint16_t key, uint8_t* out) {
    if (n < 8) {
        BlitRowScalar(src, n, key, out);
        return;
    }
    const __m128i keys = _mm_set1_epi16(static_cast<short>(key));
    const int first = FirstOpaque(src, n, keys);
    if (first == n) {
        return;
    }
    // A stretch narrower than eight takes a group around it.
    const int start = std::min(first, n - 8);
    const int end = std::max(EndOpaque(src, n, keys), start + 8);
    int k = start;
    for (; k + 8 <= end; k += 8) {
        BlitGroup(src + 2 * k, keys, out + 3 * k);
    }
    if (k < end) {
        BlitGroup(src + 2 * (end - 8), keys, out + 3 * (end - 8));
    }
}

// Eight opaque pixels from src on to out, in two stores.
inline void StoreEight(const uint8_t* src, uint8_t* out) {
    const Bytes24 colours = ColourBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), colours.first);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), colours.last);
}

// The n opaque pixels of a run from src on to out, eight at a time; a run whose length is
// not a multiple of eight ends with a group that overlaps the one before (the same bytes
// again), one narrower than eight goes pixel by pixel.
void BlitRun(const uint8_t* src, int n, uint8_t* out) {
    if (n < 8) {
        RunScalar(src, n, out);
        return;
    }
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        StoreEight(src + 2 * k, out + 3 * k);
    }
    if (k < n) {
        StoreEight(src + 2 * (n - 8), out + 3 * (n - 8));
    }
}

// Sixteen opaque pixels from src on to out, in four stores. The pixels' quarters are taken
// in the order 0, 2, 1, 3, so that the unpacks, which work within each half, give pixels
// 0..7 and then 8..15.
AVX2_CODE inline void StoreSixteen(const uint8_t* src, uint8_t* out) {
    const __m256i pixels = _mm256_permute4x64_epi64(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)), _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i low5 = _mm256_set1_epi16(0xF8);
    const __m256i red = _mm256_and_si256(_mm256_srli_epi16(pixels, 7), low5);
    const __m256i green =
        _mm256_and_si256(_mm256_slli_epi16(pixels, 6), _mm256_slli_epi16(low5, 8));
    const __m256i blue = _mm256_and_si256(_mm256_slli_epi16(pixels, 3), low5);
    const __m256i redGreen = _mm256_or_si256(red, green);
    StorePacked24(_mm256_unpacklo_epi16(redGreen, blue), out);
    StorePacked24(_mm256_unpackhi_epi16(redGreen, blue), out + 24);
}

// BlitRun sixteen pixels at a time where the CPU has AVX2; runs narrower than sixteen as
// BlitRun draws them.
struct SixteenPixelRuns {
    AVX2_CODE void operator()(const uint8_t* src, int n, uint8_t* out) const {
        if (n < 16) {
            BlitRun(src, n, out);
            return;
        }
        int k = 0;
        for (; k + 16 <= n; k += 16) {
            StoreSixteen(src + 2 * k, out + 3 * k);
        }
        if (k < n) {
            StoreSixteen(src + 2 * (n - 16), out + 3 * (n - 16));
        }
    }
};
#else
void BlitRow(const uint8_t* src, int n, uint16_t key, uint8_t* out) {
    BlitRowScalar(src, n, key, out);
}

void BlitRun(const uint8_t* src, int n, uint8_t* out) {
    RunScalar(src, n, out);
}
#endif

// Draws a run of n pixels from src on to out.
struct EightPixelRuns {
    void operator()(const uint8_t* src, int n, uint8_t* out) const { BlitRun(src, n, out); }
};

// The colour-keyed 5-5-5 image into a packed 24-bit target, clipped to the target's clip
// rectangle, with the bytes the media library's blit writes. The image is only read:
// images shared between threads are blitted to several targets at once, which the
// library's blit (it keeps its last target in the image) does not allow.
void BlitKeyed555(const SDL_Surface* image, SDL_Surface* target, int x, int y) {
    const SDL_Rect& clip = target->clip_rect;
    int x0 = std::max(x, static_cast<int>(clip.x));
    int y0 = std::max(y, static_cast<int>(clip.y));
    int x1 = std::min(x + image->w, clip.x + static_cast<int>(clip.w));
    int y1 = std::min(y + image->h, clip.y + static_cast<int>(clip.h));
    const uint16_t key = static_cast<uint16_t>(image->format->colorkey);
    for (int ty = y0; ty < y1; ++ty) {
        const uint8_t* srcRow = static_cast<const uint8_t*>(image->pixels) +
                                static_cast<ptrdiff_t>(ty - y) * image->pitch;
        uint8_t* out = static_cast<uint8_t*>(target->pixels) +
                       static_cast<ptrdiff_t>(ty) * target->pitch + 3 * x0;
        BlitRow(srcRow + 2 * (x0 - x), x1 - x0, key, out);
    }
}

// The runs of a whole static record into a packed 24-bit target, clipped to the target's
// clip rectangle: each run is one clipped conversion, without looking at transparent
// pixels, as the record names none.
template <class DrawRun>
inline void BlitRunsWith(const StaticArtRecord& art, SDL_Surface* target, int x, int y,
                         DrawRun drawRun) {
    const SDL_Rect& clip = target->clip_rect;
    // The image's columns left..right-1 and rows top..bottom-1 inside the clip.
    const int left = std::max(clip.x - x, 0);
    const int right = std::min(clip.x + clip.w - x, static_cast<int>(art.width));
    const int top = std::max(clip.y - y, 0);
    const int bottom = std::min(clip.y + clip.h - y, static_cast<int>(art.height));
    for (int row = top; row < bottom && left < right; ++row) {
        ByteReader runs(nullptr, 0);
        if (!art.RowStart(static_cast<uint32_t>(row), &runs)) {
            continue;
        }
        uint8_t* out =
            static_cast<uint8_t*>(target->pixels) + static_cast<ptrdiff_t>(y + row) * target->pitch;
        auto draw = [=](uint32_t column, const uint8_t* pixels, uint16_t count) {
            const int first = std::max(static_cast<int>(column), left);
            const int end = std::min(static_cast<int>(column) + count, right);
            if (first < end) {
                drawRun(pixels + 2 * (first - static_cast<int>(column)), end - first,
                        out + 3 * (x + first));
            }
        };
        WalkStaticRow(runs, art.width, draw, [](uint32_t, uint16_t, ByteReader&) { return false; });
    }
}

void BlitRuns(const StaticArtRecord& art, SDL_Surface* target, int x, int y) {
    BlitRunsWith(art, target, x, y, EightPixelRuns());
}

#if defined(__SSE2__)
// Flattened, so that all it calls is compiled into it for AVX2.
AVX2_CODE __attribute__((flatten)) void BlitRunsAvx2(const StaticArtRecord& art,
                                                     SDL_Surface* target, int x, int y) {
    BlitRunsWith(art, target, x, y, SixteenPixelRuns());
}
#endif

// The runs drawn through their decoded surface, for targets other than packed 24-bit.
void BlitDecoded(const StaticArtRecord& art, SDL_Surface* target, int x, int y) {
    SDL_Surface* image =
        SDL_CreateRGBSurface(SDL_SWSURFACE, static_cast<int>((art.width + 1) & ~1u),
                             static_cast<int>(art.height), 16, 0x7C00, 0x03E0, 0x001F, 0);
    if (!image) {
        return;
    }
    memset(image->pixels, 0, static_cast<size_t>(image->pitch) * static_cast<size_t>(image->h));
    SDL_SetColorKey(image, SDL_SRCCOLORKEY, 0);
    DecodeStaticArt(art, static_cast<uint8_t*>(image->pixels), static_cast<size_t>(image->pitch));
    BlitWhole(image, target, x, y);
    SDL_FreeSurface(image);
}

}  // namespace

void DrawArt(const Texture& art, SDL_Surface* target, int x, int y, RunWidth width) {
    const StaticArtRecord* runs = art.Runs();
    if (art.surface || !runs) {
        BlitWhole(art.surface, target, x, y);
    } else if (target && PackedRgb(target)) {
#if defined(__SSE2__)
        if (width != RunWidth::Eight && CpuHasAvx2()) {
            BlitRunsAvx2(*runs, target, x, y);
            return;
        }
#endif
        BlitRuns(*runs, target, x, y);
    } else if (target) {
        BlitDecoded(*runs, target, x, y);
    }
}

void BlitWhole(SDL_Surface* image, SDL_Surface* target, int x, int y) {
    if (!image || !target) {
        return;
    }
    if (x >= target->w || y >= target->h || x + image->w <= 0 || y + image->h <= 0) {
        return;
    }
    if (Keyed555(image) && PackedRgb(target)) {
        BlitKeyed555(image, target, x, y);
        return;
    }
    SDL_Rect dst;
    dst.x = static_cast<Sint16>(x);
    dst.y = static_cast<Sint16>(y);
    dst.w = static_cast<Uint16>(image->w);
    dst.h = static_cast<Uint16>(image->h);
    SDL_BlitSurface(image, nullptr, target, &dst);
}

SDLScreen::SDLScreen() : ticks(SDL_GetTicks()) {
    CalcBilinearTable();
}

SDLScreen::~SDLScreen() {
    if (surface) {
        SDL_FreeSurface(surface);
        surface = nullptr;
    }
    SDL_Quit();
    scheduled.clear();
}

bool SDLScreen::Init(int width, int height, int /*bpp*/) {
    SDL_Init(SDL_INIT_VIDEO);
    videoInfo = SDL_GetVideoInfo();
    if (!videoInfo) {
        fprintf(stderr, "Video query failed: %s", SDL_GetError());
        return false;
    }
    surface =
        SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0);
    if (!surface) {
        fprintf(stderr, "Video mode set failed: %s\n", SDL_GetError());
        exit(1);
    }
    if (SDL_EnableKeyRepeat(500, 30) != 0) {
        fprintf(stderr, "Setting keyboard repeat failed: %s\n", SDL_GetError());
        exit(1);
    }
    SDL_EnableUNICODE(1);
    return true;
}

void SDLScreen::ClearScreen() {
    if (surface) {
        SDL_FillRect(surface, nullptr, 0);
    }
}

void SDLScreen::DrawSurface(SDL_Surface* image, int x, int y) {
    BlitWhole(image, surface, x, y);
}

int SDLScreen::Lock() {
    return surface ? SDL_LockSurface(surface) : 0;
}

int SDLScreen::Unlock() {
    if (surface) {
        SDL_UnlockSurface(surface);
    }
    return 0;
}

int SDLScreen::ToggleFullScreen() {
    return surface ? SDL_WM_ToggleFullScreen(surface) : 0;
}

void SDLScreen::Flip() {
    if (!surface) {
        return;
    }
    SDL_Flip(surface);
    CountFrame();
}

void SDLScreen::DisplayFps() {
    if (surface) {
        CountFrame();
    }
}

void SDLScreen::CountFrame() {
    static float framesPerSecond = 0.0f;
    static float lastTime = 0.0f;
    static char strFrameRate[32] = "Fps: ";
    float now = static_cast<float>(SDL_GetTicks()) * 0.001f;
    framesPerSecond += 1.0f;
    if (now - lastTime > 1.0f) {
        lastTime = now;
        snprintf(strFrameRate, sizeof strFrameRate, "Varnel, fps: %d",
                 static_cast<int>(framesPerSecond));
        SDL_WM_SetCaption(strFrameRate, nullptr);
        framesPerSecond = 0.0f;
    }
}

// A scheduled redraw whose time has come raises updatePending and leaves the schedule.
void SDLScreen::CheckUpdate() {
    ticks = SDL_GetTicks();
    for (auto it = scheduled.begin(); it != scheduled.end();) {
        if (static_cast<int32_t>(ticks - *it) >= 0) {
            updatePending = true;
            it = scheduled.erase(it);
        } else {
            ++it;
        }
    }
}

void SDLScreen::DoUpdate(unsigned int delay) {
    scheduled.push_back(ticks + delay);
}
