/*
 * Owns the 24-bit surface that the map is drawn on, with SDL start-up and shutdown around it, and
 * holds the bilinear weight table used to light terrain. The constructor fills the table, Init
 * creates the surface, and the drawing methods do nothing while there is none. Redraws are
 * scheduled as due times by DoUpdate and turned into updatePending by CheckUpdate.
 */
#include "renderer/SDLScreen.h"

#include <cstdio>
#include <cstdlib>

float BilinearTable[32][32][4];
SDLScreen* SDLscreen = nullptr;

void CalcBilinearTable() {
    // The sub-pixel step is 1/32 and the four weights add up to 1: i = 16, j = 8 gives 0.125,
    // 0.375, 0.125, 0.375.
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

void BlitWhole(SDL_Surface* image, SDL_Surface* target, int x, int y) {
    if (!image || !target) {
        return;
    }
    // Tested in full ints before the casts below: x = 65536 would turn into 0 as Sint16 and appear
    // on the surface.
    if (x >= target->w || y >= target->h || x + image->w <= 0 || y + image->h <= 0) {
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
    // A failed start shows in the next call, which returns null without a running video system.
    SDL_Init(SDL_INIT_VIDEO);
    videoInfo = SDL_GetVideoInfo();
    if (!videoInfo) {
        fprintf(stderr, "Video query failed: %s", SDL_GetError());
        return false;
    }
    // The masks put red in the first byte on little-endian machines, the layout that
    // StretchMap.cpp writes directly.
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
    // The caption shows the bare frame count of an interval just over one second, not divided by
    // its length.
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
        // The signed difference survives the wrap of the tick counter: ticks = 5 against a due
        // time of 0xFFFFFFFB gives 10, so it is due.
        if (static_cast<int32_t>(ticks - *it) >= 0) {
            updatePending = true;
            it = scheduled.erase(it);
        } else {
            ++it;
        }
    }
}

void SDLScreen::DoUpdate(unsigned int delay) {
    // The delay runs from the tick count of the last CheckUpdate, or of the constructor, not from
    // the moment of this call.
    scheduled.push_back(ticks + delay);
}
