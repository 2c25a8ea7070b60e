#pragma once

#include <SDL.h>

#include <functional>

#include "renderer/MapBlock.h"

// Places the configured block range on the drawing surface, measures it and draws it:
// all terrain first, then all statics. Also holds the state of an interactive view.
class Renderer {
public:
    Renderer() = default;
    virtual ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    virtual bool Init();
    virtual bool DeInit();
    virtual bool RenderScene();

    // Generates every block of the range and measures the union of their bounds: the
    // size goes to nConfig::width and nConfig::height, the offsets put its top-left
    // corner at (0, 0). Measured in 32 bits; the caller decides what size it can use.
    void RecalcHeight();
    void Rebuild(int dx, int dy);
    void RenderTerrain(SDL_Surface* surface, int dx, int dy);
    void RenderStatics(SDL_Surface* surface, int dx, int dy);
    void Scroll(int dx, int dy);
    void TeleportTo(int x, int y);
    void SetRenderFlag(int flag, int value);
    int GetRenderFlag(int mask) const { return renderFlags & mask; }

    void RebuildPartX(int) {}
    void RebuildPartY(int) {}
    void RenderDynamics(bool) {}
    void RenderCharacters(bool) {}
    void GetRoofHeight() {}

    // Surface position of the block-local origin of block (bx, by), shifted by (dx, dy).
    void BlockOrigin(int bx, int by, int dx, int dy, int* x, int* y) const;

    int viewRange = 6;
    bool dirty = false;
    SDL_Surface* backBuffer = nullptr;
    SDL_Surface* spareBuffer = nullptr;
    int blocksWide = 0;
    int blocksHigh = 0;
    int scrollX = 0;
    int scrollY = 0;
    int blockX = 0;
    int blockY = 0;
    int renderFlags = 0;
    int offsetX = 0;
    int offsetY = 0;

private:
    void FreeBuffers();
    void PresentView();
    // Every block of the range, bx-major, generated on first use.
    void ForEachBlock(const std::function<void(cMapblock*, int, int)>& visit);
};
