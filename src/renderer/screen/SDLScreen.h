#pragma once

#include <SDL.h>

#include <cstdint>
#include <list>
#include <string>

#include "base/TextureMemory.h"
// The bilinear table lives with the stretched-cell kernels.
#include "renderer/kernels/StretchedCell.h"

// Blits a whole image with its top-left at (x, y). Positions are checked in 32 bits
// before they go into SDL's 16-bit rectangle, so far-off images are
// skipped rather than wrapped onto the surface.
void BlitWhole(SDL_Surface* image, SDL_Surface* target, int x, int y);

class Texture;
// Draws an image with its top-left at (x, y): its surface as BlitWhole does, or a static
// image kept as its record's runs with the bytes the blit of its decoded surface writes.
void DrawArt(const Texture& art, SDL_Surface* target, int x, int y);

// Owns the drawing surface (24-bit, red in the lowest byte) and SDL's video
// subsystem. The surface is an off-screen software surface, never the display.
class SDLScreen {
public:
    SDLScreen();
    ~SDLScreen();
    SDLScreen(const SDLScreen&) = delete;
    SDLScreen& operator=(const SDLScreen&) = delete;

    // False when the video subsystem cannot be queried; ends the program with status 1
    // when the surface cannot be created.
    bool Init(int width, int height, int bpp);

    void ClearScreen();
    void DrawSurface(SDL_Surface* image, int x, int y);
    int Lock();
    int Unlock();
    int ToggleFullScreen();
    void Flip();
    void DisplayFps();
    void CheckUpdate();
    void DoUpdate(unsigned int delay);

    // Placeholders for a hardware-accelerated renderer.
    void ClearZBuffer() {}
    void SetPerspective() {}
    void SetAlpha(unsigned char) {}
    void SetHue(unsigned short) {}
    void SetLight(float) {}
    void ClearFonts() {}
    void RegisterFont(unsigned int, std::string, unsigned int) {}
    void UnregisterFont(unsigned int) {}
    int GetTextWidth(char*, int) { return 0; }
    bool DrawGL() { return true; }
    bool ScreenSave() { return true; }
    float GetRatio() { return 1.0f; }

    const SDL_VideoInfo* videoInfo = nullptr;
    uint32_t ticks = 0;
    SDL_Surface* surface = nullptr;
    bool updatePending = false;
    std::list<uint32_t> scheduled;

private:
    void CountFrame();
};

extern SDLScreen* SDLscreen;
