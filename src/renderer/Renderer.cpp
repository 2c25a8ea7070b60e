/*
 * Places map blocks on the screen surface, draws them, and keeps the state of a scrollable view.
 * RecalcHeight measures the configured range and sets the offsets that BlockOrigin adds, so it has
 * to run before Rebuild if the picture is to start at (0, 0). The drawing passes go through
 * ForEachBlock straight to the shared screen surface. Init, Scroll and TeleportTo set the view's
 * position, and PresentView copies a window of the back buffer to the screen.
 */
#include "renderer/Renderer.h"

#include <cstdio>

#include "Config.h"
#include "Debug.h"
#include "renderer/MapBuffer.h"
#include "renderer/SDLScreen.h"

namespace {

const int BLOCK_STEP = 176;            // screen pixels per block step along either axis
const int VIEW_WRAP = 2 * BLOCK_STEP;  // screen distance of one block step on a diagonal
const int BACKBUFFER_BYTES_PER_BLOCK = 2 * BLOCK_STEP * BLOCK_STEP * 2;  // two 16-bit surfaces

SDL_Surface* NewBackBuffer(int width, int height) {
    return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 16, 0x7C00, 0x03E0, 0x001F, 0);
}

}  // namespace

Renderer::~Renderer() {
    FreeBuffers();
}

void Renderer::FreeBuffers() {
    for (SDL_Surface** s : {&backBuffer, &spareBuffer}) {
        // The size is read before the surface is freed. Null pointers are skipped, so the
        // destructor may follow DeInit.
        if (*s) {
            texture_mem -= (*s)->w * (*s)->h * 2;
            SDL_FreeSurface(*s);
            *s = nullptr;
        }
    }
}

bool Renderer::Init() {
    FreeBuffers();
    // Rounded up, plus two spare blocks: a width of 800 gives 975 / 176 = 5, then 7. The starting
    // scroll of one block leaves a margin on the near side.
    blocksWide = (nConfig::width + BLOCK_STEP - 1) / BLOCK_STEP + 2;
    blocksHigh = (nConfig::height + BLOCK_STEP - 1) / BLOCK_STEP + 2;
    scrollX = scrollY = BLOCK_STEP;
    blockX = nConfig::startx / 8;
    blockY = nConfig::starty / 8;
    backBuffer = NewBackBuffer(blocksWide * BLOCK_STEP, blocksHigh * BLOCK_STEP);
    spareBuffer = NewBackBuffer(blocksWide * BLOCK_STEP, blocksHigh * BLOCK_STEP);
    texture_mem += blocksWide * blocksHigh * BACKBUFFER_BYTES_PER_BLOCK;
    dirty = true;
    if (!backBuffer) {
        VLOG("Out of Memory in Renderer::Init ()", LEVEL_ERROR);
        return false;
    }
    return true;
}

bool Renderer::DeInit() {
    FreeBuffers();
    return true;
}

// Block (minblockx, maxblocky) sits at the origin; +bx goes right and down, +by left and down.
static void ProjectBlock(int bx, int by, int* x, int* y) {
    // With minblockx = 0 and maxblocky = 2, block (1, 2) lands at (176, 176) and block (0, 1) at
    // (176, -176). Negative results are normal; the offsets shift them onto the surface.
    int dbx = bx - nConfig::minblockx;
    int dby = nConfig::maxblocky - by;
    *x = BLOCK_STEP * (dbx + dby);
    *y = BLOCK_STEP * (dbx - dby);
}

void Renderer::BlockOrigin(int bx, int by, int dx, int dy, int* x, int* y) const {
    ProjectBlock(bx, by, x, y);
    *x += offsetX + dx;
    *y += offsetY + dy;
}

void Renderer::ForEachBlock(const std::function<void(cMapblock*, int, int)>& visit) {
    if (!pMapbuffer) {
        return;
    }
    for (int bx = nConfig::minblockx; bx <= nConfig::maxblockx; ++bx) {
        for (int by = nConfig::minblocky; by <= nConfig::maxblocky; ++by) {
            if (cMapblock* block = pMapbuffer->CreateBlock(bx, by)) {
                visit(block, bx, by);
            }
        }
    }
}

void Renderer::RecalcHeight() {
    WideRect area;
    ForEachBlock([&](cMapblock* block, int bx, int by) {
        int x, y;
        // Projected without the offsets, as this pass is what finds them.
        ProjectBlock(bx, by, &x, &y);
        block->GetBounds(&area, x, y);
    });
    nConfig::width = area.w;
    nConfig::height = area.h;
    offsetX = -area.x;
    offsetY = -area.y;
    printf("Bitmap Size: %i %i\n", area.w, area.h);
}

void Renderer::Rebuild(int dx, int dy) {
    // Two passes over the whole range: if each block drew its ground and statics together, a later
    // block's ground would paint over statics reaching into its area.
    RenderTerrain(nullptr, dx, dy);
    RenderStatics(nullptr, dx, dy);
}

void Renderer::RenderTerrain(SDL_Surface*, int dx, int dy) {
    // The surface argument is ignored, so Rebuild can pass null.
    SDL_Surface* target = SDLscreen ? SDLscreen->surface : nullptr;
    if (!target) {
        return;
    }
    ForEachBlock([&](cMapblock* block, int bx, int by) {
        int x, y;
        BlockOrigin(bx, by, dx, dy, &x, &y);
        block->RenderGround(x, y, target, nullptr);
    });
}

void Renderer::RenderStatics(SDL_Surface*, int dx, int dy) {
    SDL_Surface* target = SDLscreen ? SDLscreen->surface : nullptr;
    if (!target) {
        return;
    }
    ForEachBlock([&](cMapblock* block, int bx, int by) {
        int x, y;
        BlockOrigin(bx, by, dx, dy, &x, &y);
        block->RenderStatics(x, y, target, nullptr, KIND_STATIC);
    });
}

void Renderer::PresentView() {
    if (!backBuffer || !SDLscreen || !SDLscreen->surface) {
        return;
    }
    SDL_Rect view;
    view.x = static_cast<Sint16>(scrollX);
    view.y = static_cast<Sint16>(scrollY);
    view.w = static_cast<Uint16>(nConfig::width);
    view.h = static_cast<Uint16>(nConfig::height);
    SDL_Rect at = {0, 0, 0, 0};
    SDL_BlitSurface(backBuffer, &view, SDLscreen->surface, &at);
    SDLscreen->Flip();
}

void Renderer::Scroll(int dx, int dy) {
    scrollX += dx;
    // A move of 352 pixels to the right equals block (+1, -1), which ProjectBlock puts at (352,
    // 0). From scrollX = 340 a step of 20 gives 360, wrapped to 8. One wrap is made per call, so a
    // step must not exceed 352 either way.
    if (scrollX > VIEW_WRAP - 1) {
        scrollX -= VIEW_WRAP;
        blockX += 1;
        blockY -= 1;
    } else if (scrollX < 0) {
        scrollX += VIEW_WRAP;
        blockX -= 1;
        blockY += 1;
    }
    scrollY += dy;
    // Downward the same distance is block (+1, +1), or (0, 352) on screen.
    if (scrollY > VIEW_WRAP - 1) {
        scrollY -= VIEW_WRAP;
        blockX += 1;
        blockY += 1;
    } else if (scrollY < 0) {
        scrollY += VIEW_WRAP;
        blockX -= 1;
        blockY -= 1;
    }
    PresentView();
}

void Renderer::TeleportTo(int x, int y) {
    blockX = x / 8;
    blockY = y / 8;
    dirty = true;
}

bool Renderer::RenderScene() {
    if (SDLscreen) {
        // Runs first because it may raise updatePending. If dirty is set too, updatePending stays
        // up and is served by the next call.
        SDLscreen->CheckUpdate();
    }
    if (dirty) {
        dirty = false;
        PresentView();
        return true;
    }
    if (SDLscreen && SDLscreen->updatePending) {
        printf("%i\n", texture_mem);
        SDLscreen->updatePending = false;
        PresentView();
        return true;
    }
    return true;
}

void Renderer::SetRenderFlag(int flag, int value) {
    if (flag != 0) {
        char message[96];
        snprintf(message, sizeof message,
                 "Unknown render flag %d requested in Renderer::SetRenderFlag(int, int)", flag);
        VLOG(message, LEVEL_ERROR);
        return;
    }
    if (value == 0) {
        renderFlags &= 1;
    }
}
