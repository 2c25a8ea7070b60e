/*
 * Draws images into target surfaces, owns the off-screen surface, counts frames and keeps the
 * schedule of redraws. DrawArt sends an image with a surface to BlitWhole, which chooses between
 * the keyed-row kernel and SDL's blit; an image held as runs goes to the run kernel or is decoded
 * into a temporary surface first. Init has to create the surface before the screen's own drawing
 * methods have any effect. DoUpdate records due times, and CheckUpdate turns those reached into
 * updatePending.
 */
#include "renderer/screen/SDLScreen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "loaders/StaticArtRecord.h"
#include "loaders/Texture.h"
#include "renderer/kernels/Kernels.h"

SDLScreen* SDLscreen = nullptr;

namespace {

// The flag comparison demands a colour key and rules out surface alpha and run-length encoding,
// since the row kernel is given only plain pixels and a key.
bool Keyed555(const SDL_Surface* s) {
    const SDL_PixelFormat* f = s->format;
    return f->BytesPerPixel == 2 && f->Rmask == 0x7C00 && f->Gmask == 0x03E0 &&
           f->Bmask == 0x001F && f->Amask == 0 && f->colorkey <= 0xFFFF &&
           (s->flags & (SDL_SRCCOLORKEY | SDL_SRCALPHA | SDL_RLEACCEL)) == SDL_SRCCOLORKEY &&
           !SDL_MUSTLOCK(s) && s->pixels;
}

// A packed 24-bit target the kernels may write into as it is.
bool PackedRgb(const SDL_Surface* s) {
    return PackedRgb24(s) && !SDL_MUSTLOCK(s) && s->pixels;
}

// The colour-keyed 5-5-5 image into a packed 24-bit target, clipped to the target's clip
// rectangle, with the bytes SDL's blit writes. The image is only read:
// images shared between threads are blitted to several targets at once, which the
// library's blit (it keeps its last target in the image) does not allow.
void BlitKeyed555(const SDL_Surface* image, SDL_Surface* target, int x, int y) {
    const SDL_Rect& clip = target->clip_rect;
    int x0 = std::max(x, static_cast<int>(clip.x));
    int y0 = std::max(y, static_cast<int>(clip.y));
    int x1 = std::min(x + image->w, clip.x + static_cast<int>(clip.w));
    int y1 = std::min(y + image->h, clip.y + static_cast<int>(clip.h));
    const uint16_t key = static_cast<uint16_t>(image->format->colorkey);
    const auto keyedRow = kernels::Active().keyedRow;
    for (int ty = y0; ty < y1; ++ty) {
        const uint8_t* srcRow = static_cast<const uint8_t*>(image->pixels) +
                                static_cast<ptrdiff_t>(ty - y) * image->pitch;
        uint8_t* out = static_cast<uint8_t*>(target->pixels) +
                       static_cast<ptrdiff_t>(ty) * target->pitch + 3 * x0;
        // With x = -5 and a clip starting at 0, x0 is 0 and the row is read from its sixth pixel,
        // 10 bytes in.
        keyedRow(srcRow + 2 * (x0 - x), x1 - x0, key, out);
    }
}

// The runs drawn through their decoded surface, for targets other than packed 24-bit.
void BlitDecoded(const StaticArtRecord& art, SDL_Surface* target, int x, int y) {
    SDL_Surface* image =
        SDL_CreateRGBSurface(SDL_SWSURFACE, static_cast<int>((art.width + 1) & ~1u),
                             static_cast<int>(art.height), 16, 0x7C00, 0x03E0, 0x001F, 0);
    if (!image) {
        return;
    }
    // Zero is also the colour key set below, so pixels the decoding leaves untouched stay
    // transparent; the fill has to come before it.
    memset(image->pixels, 0, static_cast<size_t>(image->pitch) * static_cast<size_t>(image->h));
    SDL_SetColorKey(image, SDL_SRCCOLORKEY, 0);
    DecodeStaticArt(art, static_cast<uint8_t*>(image->pixels), static_cast<size_t>(image->pitch));
    BlitWhole(image, target, x, y);
    SDL_FreeSurface(image);
}

}  // namespace

// A surface takes precedence over runs. With neither, BlitWhole receives null and draws nothing.
void DrawArt(const Texture& art, SDL_Surface* target, int x, int y) {
    const StaticArtRecord* runs = art.Runs();
    if (art.surface || !runs) {
        BlitWhole(art.surface, target, x, y);
    } else if (target && PackedRgb(target)) {
        kernels::Active().staticRuns(*runs, target, x, y);
    } else if (target) {
        BlitDecoded(*runs, target, x, y);
    }
}

void BlitWhole(SDL_Surface* image, SDL_Surface* target, int x, int y) {
    if (!image || !target) {
        return;
    }
    // This must precede the casts to 16 bits below: an x of 65546 would become 10 there and show
    // up on the target.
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
    // On a little-endian machine these masks satisfy PackedRgb24, which opens the kernel paths for
    // drawing into this surface.
    surface =
        SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0);
    if (!surface) {
        fprintf(stderr, "Video mode set failed: %s\n", SDL_GetError());
        exit(1);
    }
    // A held key repeats after 500 ms and then every 30 ms; failure ends the program with status
    // 1.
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

// Flip and DisplayFps both count here, so calling both for one frame counts it twice. Once more
// than a second has passed, the tally itself becomes the caption's rate and restarts: 60 calls in
// 1.01 seconds show 60.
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
        // The signed difference survives the wrap of the 32-bit clock: a time of 4294967291 seen
        // at tick 5 gives 10 and is due, while 100 seen at 90 gives -10 and waits. This holds for
        // distances below 2^31 ms.
        if (static_cast<int32_t>(ticks - *it) >= 0) {
            updatePending = true;
            it = scheduled.erase(it);
        } else {
            ++it;
        }
    }
}

// The delay counts from the stored ticks, last refreshed by CheckUpdate or the constructor, not
// from the clock at the call. Repeated calls add separate entries.
void SDLScreen::DoUpdate(unsigned int delay) {
    scheduled.push_back(ticks + delay);
}
