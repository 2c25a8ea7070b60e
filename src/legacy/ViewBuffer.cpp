#include "legacy/ViewBuffer.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "base/Config.h"
#include "base/Geometry.h"
#include "renderer/draw/Renderer.h"
#include "renderer/world/DrawContext.h"
#include "renderer/world/MapBlock.h"
#include "renderer/world/MapBuffer.h"

namespace {

const int SCROLL_HOME = BLOCK_STEP;  // scroll position set by Renderer::Init
// Block-local centre of the block: the middle of cell (4, 4) at altitude 0.
const int BLOCK_CENTRE_X = BLOCK_STEP;
const int BLOCK_CENTRE_Y = 2;
// A block's terrain diamond at altitude 0, block-local, and how far altitudes and tall
// statics may reach beyond it.
const int DIAMOND_TOP = CELL_BOX_TOP;
const int DIAMOND_WIDTH = 2 * BLOCK_STEP;
const int DIAMOND_HEIGHT = 2 * BLOCK_STEP;
const int REACH = 512;

// Whether the block whose origin lies at (x, y) may draw into a w x h area at (0, 0).
bool MayTouch(int x, int y, int w, int h) {
    return x + DIAMOND_WIDTH + REACH > 0 && x - REACH < w &&
           y + DIAMOND_TOP + DIAMOND_HEIGHT + REACH > 0 && y + DIAMOND_TOP - REACH < h;
}

struct PlacedBlock {
    cMapblock* block;
    int x;
    int y;
};

// The blocks of the view's context that may draw into the back buffer, with their
// back-buffer origins.
std::vector<PlacedBlock> BlocksAround(const Renderer& r, DrawContext& view, int width, int height) {
    std::vector<PlacedBlock> placed;
    int ax, ay;
    ViewAnchor(&ax, &ay);
    const int range = (width + height + 2 * REACH) / BLOCK_STEP + 2;
    for (int i = -range; i <= range; ++i) {
        for (int j = -range; j <= range; ++j) {
            int x = ax + BLOCK_STEP * (i - j);
            int y = ay + BLOCK_STEP * (i + j);
            if (!MayTouch(x, y, width, height)) {
                continue;
            }
            if (cMapblock* block = view.Block(r.blockX + i, r.blockY + j)) {
                placed.push_back({block, x, y});
            }
        }
    }
    return placed;
}

// A surface sharing the pixels of the w x h part of `buffer` at (x, y).
SDL_Surface* PartOf(SDL_Surface* buffer, int x, int y, int w, int h) {
    Uint8* pixels =
        static_cast<Uint8*>(buffer->pixels) + y * buffer->pitch + x * buffer->format->BytesPerPixel;
    const SDL_PixelFormat* f = buffer->format;
    return SDL_CreateRGBSurfaceFrom(pixels, w, h, f->BitsPerPixel, buffer->pitch, f->Rmask,
                                    f->Gmask, f->Bmask, f->Amask);
}

// The block drawing covers a 1024 x 1024 area, so the buffer is drawn in parts of that size.
void DrawPart(DrawContext& view, const std::vector<PlacedBlock>& blocks, SDL_Surface* buffer, int x,
              int y) {
    int w = std::min(CULL_AREA, buffer->w - x);
    int h = std::min(CULL_AREA, buffer->h - y);
    SDL_Surface* part = PartOf(buffer, x, y, w, h);
    if (!part) {
        return;
    }
    for (const PlacedBlock& p : blocks) {
        p.block->RenderGround(view, p.x - x, p.y - y, part, nullptr);
    }
    for (const PlacedBlock& p : blocks) {
        p.block->RenderStatics(view, p.x - x, p.y - y, part, nullptr, KIND_STATIC | KIND_CHARACTER);
    }
    SDL_FreeSurface(part);
}

}  // namespace

void ViewAnchor(int* x, int* y) {
    *x = SCROLL_HOME + nConfig::width / 2 - BLOCK_CENTRE_X;
    *y = SCROLL_HOME + nConfig::height / 2 - BLOCK_CENTRE_Y;
}

void FillBackBuffer(Renderer* renderer) {
    SDL_Surface* buffer = renderer ? renderer->backBuffer : nullptr;
    if (!buffer) {
        return;
    }
    SDL_FillRect(buffer, nullptr, 0);
    DrawContext* view = renderer->View();
    if (!view) {
        return;
    }
    std::vector<PlacedBlock> blocks = BlocksAround(*renderer, *view, buffer->w, buffer->h);
    if (SDL_MUSTLOCK(buffer) && SDL_LockSurface(buffer) != 0) {
        return;
    }
    for (int y = 0; y < buffer->h; y += CULL_AREA) {
        for (int x = 0; x < buffer->w; x += CULL_AREA) {
            DrawPart(*view, blocks, buffer, x, y);
        }
    }
    if (SDL_MUSTLOCK(buffer)) {
        SDL_UnlockSurface(buffer);
    }
}

void ViewCell(const Renderer& renderer, int x, int y, int* cellX, int* cellY) {
    int ax, ay;
    ViewAnchor(&ax, &ay);
    // Relative to the centre of cell (0, 0) of the view block: cell (cx, cy) has its
    // centre at (22 * (cx - cy), 22 * (cx + cy)).
    int px = renderer.scrollX + x - ax - BLOCK_CENTRE_X;
    int py = renderer.scrollY + y - ay - (BLOCK_CENTRE_Y - BLOCK_STEP);
    // Rounded to the nearest centre: a cell's diamond is where both sums are within half a
    // cell of it.
    *cellX = BLOCK_CELLS * renderer.blockX + FloorDiv(px + py + CELL_STEP, CELL_WIDTH);
    *cellY = BLOCK_CELLS * renderer.blockY + FloorDiv(py - px + CELL_STEP, CELL_WIDTH);
}
