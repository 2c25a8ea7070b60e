/*
 * Turns a rectangular range of map blocks into an isometric picture, drawn in square passes of
 * CULL_AREA pixels. Measuring comes first: RecalcHeight or UseMeasured finds how far each block's
 * drawing reaches and sets the image size and the offsets that move the picture to (0, 0).
 * DrawPass then uses those reaches to pick the blocks a pass touches, draws ground before statics,
 * and lets go of blocks no later pass needs. If streaming is off or the range is too large, the
 * reaches stay empty and Rebuild walks the whole range instead. The block range is read from
 * nConfig at every step, so changing it calls for measuring again. Scrolling and presenting the
 * back buffer form a separate interactive path.
 */
#include "renderer/draw/Renderer.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>

#include "base/Config.h"
#include "base/Debug.h"
#include "base/Geometry.h"
#include "renderer/screen/SDLScreen.h"
#include "renderer/world/DrawContext.h"
#include "renderer/world/MapBuffer.h"
#include "renderer/world/TextureBuffer.h"

namespace {

const int VIEW_WRAP = 2 * BLOCK_STEP;  // screen distance of one block step on a diagonal
const int BACKBUFFER_BYTES_PER_BLOCK = 2 * BLOCK_STEP * BLOCK_STEP * 2;  // two 16-bit surfaces

SDL_Surface* NewBackBuffer(int width, int height) {
    // Five bits per channel and no alpha mask.
    return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 16, 0x7C00, 0x03E0, 0x001F, 0);
}

// Ranges larger than this are drawn by walking every block (and are beyond any image).
const uint64_t MAX_STREAMED_BLOCKS = 1u << 24;

}  // namespace

Renderer::~Renderer() {
    FreeBuffers();
}

void Renderer::FreeBuffers() {
    for (SDL_Surface** s : {&backBuffer, &spareBuffer}) {
        if (*s) {
            // Two bytes per pixel, the same rate at which Init adds both surfaces to the counter.
            texture_mem -= (*s)->w * (*s)->h * 2;
            SDL_FreeSurface(*s);
            *s = nullptr;
        }
    }
}

bool Renderer::Init() {
    FreeBuffers();
    // Rounded up to whole blocks plus two spare ones: a width of 800 with steps of 176 gives 975 /
    // 176 = 5, plus 2, so 7 blocks or 1232 pixels.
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
    // Raising bx by one moves the origin by (+176, +176). Raising by lowers dby and moves it by
    // (-176, +176).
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

void Renderer::ForEachBlock(DrawContext& context,
                            const std::function<void(cMapblock*, int, int)>& visit) const {
    for (int bx = nConfig::minblockx; bx <= nConfig::maxblockx; ++bx) {
        for (int by = nConfig::minblocky; by <= nConfig::maxblocky; ++by) {
            if (cMapblock* block = context.Block(bx, by)) {
                visit(block, bx, by);
            }
        }
    }
}

// Measures at the projected position without the offsets, because the offsets are themselves
// derived from the finished area. The stored bounds and reach are relative to the block's origin.
// Measuring threads may call this side by side, since each block writes only its own index and
// each thread passes its own area and reachPart.
void Renderer::MeasureBlock(cMapblock* block, int bx, int by, WideRect* area, BoxUnion* reachPart) {
    int x, y;
    ProjectBlock(bx, by, &x, &y);
    block->GetBounds(area, x, y);
    if (reachPart) {
        const SDL_Rect& b = block->GetBoundsRect();
        blockBounds[Index(bx, by)] = {b.x, b.y, b.w, b.h};
        Reach(bx, by) = block->GetDrawExtent();
        reachPart->Add(block->GetDrawExtent());
    }
}

void Renderer::RecalcHeight(bool printSize, int threads) {
    if (viewContext) {
        RecalcHeight(*viewContext, printSize, threads);
        return;
    }
    // An empty reach makes StreamingReady false, so nothing is drawn from old measurements.
    reach.clear();
    reachAll = BoxUnion();
    SetMeasured(WideRect(), printSize);  // no blocks to measure
}

void Renderer::RecalcHeight(DrawContext& context, bool printSize, int threads) {
    WideRect area;
    reach.clear();
    reachAll = BoxUnion();
    // An inverted range counts as empty instead of giving a negative size, which would turn huge
    // in the unsigned product below.
    rangeWide = std::max(0, nConfig::maxblockx - nConfig::minblockx + 1);
    rangeHigh = std::max(0, nConfig::maxblocky - nConfig::minblocky + 1);
    uint64_t blocks = static_cast<uint64_t>(rangeWide) * static_cast<uint64_t>(rangeHigh);
    // This path stores no reaches, which is what later sends Rebuild to DrawAll.
    if (!streaming || blocks == 0 || blocks > MAX_STREAMED_BLOCKS) {
        ForEachBlock(context, [&](cMapblock* block, int bx, int by) {
            MeasureBlock(block, bx, by, &area, nullptr);
        });
    } else {
        reach.assign(static_cast<size_t>(blocks), WideRect());
        blockBounds.assign(static_cast<size_t>(blocks), WideRect());
        MeasureAll(context, threads, &area);
    }
    SetMeasured(area, printSize);
}

// Takes over reaches and bounds measured earlier, in the order of Index, instead of generating the
// blocks again. Everything is checked before any member changes, so after false the renderer is as
// it was and the caller can still use RecalcHeight.
bool Renderer::UseMeasured(std::vector<WideRect> reaches, std::vector<WideRect> bounds,
                           bool printSize) {
    const int wide = nConfig::maxblockx - nConfig::minblockx + 1;
    const int high = nConfig::maxblocky - nConfig::minblocky + 1;
    const uint64_t blocks = static_cast<uint64_t>(std::max(wide, 0)) * std::max(high, 0);
    if (!streaming || blocks == 0 || blocks > MAX_STREAMED_BLOCKS || reaches.size() != blocks ||
        bounds.size() != blocks) {
        return false;
    }
    rangeWide = wide;
    rangeHigh = high;
    reach = std::move(reaches);
    blockBounds = std::move(bounds);
    reachAll = BoxUnion();
    WideRect area;
    for (int bx = nConfig::minblockx; bx <= nConfig::maxblockx; ++bx) {
        for (int by = nConfig::minblocky; by <= nConfig::maxblocky; ++by) {
            const WideRect& b = blockBounds[Index(bx, by)];
            if (b.w == 0) {
                continue;  // outside the map: not measured
            }
            // The image area is rebuilt from the block-relative bounds by adding each block's
            // projected origin. The reaches are united as they are, because PlaceBlocks needs them
            // relative to an origin.
            int x, y;
            ProjectBlock(bx, by, &x, &y);
            BoxUnion u;
            u.Add(area);
            u.Add(x + b.x, y + b.y, b.w, b.h);
            area = u.Wide();
            reachAll.Add(Reach(bx, by));
        }
    }
    SetMeasured(area, printSize);
    return true;
}

void Renderer::SetMeasured(const WideRect& area, bool printSize) {
    nConfig::width = area.w;
    nConfig::height = area.h;
    // Moves the area's top-left corner to (0, 0): an area starting at x = -352 gives offsetX =
    // 352.
    offsetX = -area.x;
    offsetY = -area.y;
    if (printSize) {
        printf("Bitmap Size: %i %i\n", area.w, area.h);
    }
}

namespace {

// Blocks of the range by index, bx-major: index k is (minblockx + k / high, minblocky + k % high).
void BlockAt(uint64_t k, int high, int* bx, int* by) {
    *bx = nConfig::minblockx + static_cast<int>(k / static_cast<uint64_t>(high));
    *by = nConfig::minblocky + static_cast<int>(k % static_cast<uint64_t>(high));
}

// Taking several at once means fewer trips to the shared counter, while the chunks stay small
// enough to even out slow and fast blocks.
const uint64_t MEASURE_CHUNK = 8;  // blocks a measuring thread takes at a time

}  // namespace

// Measures every block of the range: the calling thread with the images of `context` and
// up to threads - 1 more, each with a texture buffer of its own, taking its images from the
// context's store when it has one. The first blocks generated, up to keptMeasured blocks and
// objectsKept objects, are then kept in the context's block buffer in the order of the
// range (the first passes draw them); the others are let go as soon as they are measured.
void Renderer::MeasureAll(DrawContext& context, int threads, WideRect* area) {
    const uint64_t blocks = reach.size();
    // Only the first keptMeasured blocks get a slot; those with a higher index are measured and
    // dropped.
    MeasureState state(static_cast<size_t>(std::min<uint64_t>(blocks, keptMeasured)));
    const size_t parts = static_cast<size_t>(std::max(threads, 1));
    // One entry per thread, so the threads need no lock for their results. They are merged after
    // the joins.
    std::vector<WideRect> areas(parts);
    std::vector<BoxUnion> reaches(parts);
    std::vector<std::exception_ptr> errors(parts);
    auto measure = [&](size_t t) {
        // Exceptions are carried back to the caller by hand. One leaving a thread function would
        // end the program, and so would one leaving measure(0) while helpers are still joinable.
        try {
            if (t == 0) {
                MeasureShare(&state, context, &context.images, &areas[t], &reaches[t]);
                return;
            }
            TextureBuffer images(context.Store());
            MeasureShare(&state, context, &images, &areas[t], &reaches[t]);
        } catch (...) {
            errors[t] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    // A range that fits in one chunk starts no helpers, as the first taker would get all of it.
    for (size_t t = 1; t < parts && blocks > MEASURE_CHUNK; ++t) {
        try {
            helpers.emplace_back(measure, t);
        } catch (const std::system_error&) {
            break;  // the calling thread measures what is left
        }
    }
    measure(0);
    for (std::thread& t : helpers) {
        t.join();
    }
    for (size_t t = 0; t < parts; ++t) {
        if (errors[t]) {
            // Thrown only now that all helpers are joined. The lowest failing part wins, and no
            // generated block reaches the context's buffer.
            std::rethrow_exception(errors[t]);
        }
        BoxUnion u;
        u.Add(*area);
        u.Add(areas[t]);
        *area = u.Wide();
        reachAll.Add(reaches[t]);
    }
    KeepGenerated(context, &state);
}

// Measures blocks taken from the state a few at a time until none is left: blocks in the
// context's buffer where they are (only read), others generated with `images` for the
// purpose. Of the blocks that may be kept, those within the object budget are left in the
// state's slots.
void Renderer::MeasureShare(MeasureState* state, const DrawContext& context, TextureBuffer* images,
                            WideRect* area, BoxUnion* reachPart) {
    const cMapbuffer& buffered = context.blocks;
    const uint64_t blocks = reach.size();
    // Each fetch_add hands out a distinct chunk. With 20 blocks the chunks start at 0, 8 and 16,
    // the last one is cut to 16..19, and a start of 24 ends the loop. The inner loop moves k
    // itself, so the outer step fetches a fresh start.
    for (uint64_t k = state->next.fetch_add(MEASURE_CHUNK); k < blocks;
         k = state->next.fetch_add(MEASURE_CHUNK)) {
        for (uint64_t end = std::min(blocks, k + MEASURE_CHUNK); k < end; ++k) {
            int bx, by;
            BlockAt(k, rangeHigh, &bx, &by);
            if (!cMapbuffer::ValidBlock(bx, by)) {
                // The block's entries keep their default value, whose zero width UseMeasured takes
                // as not measured.
                continue;
            }
            if (cMapblock* block = buffered.Get(bx, by)) {
                MeasureBlock(block, bx, by, area, reachPart);
                continue;
            }
            if (k >= state->generated.size()) {
                // This block lives on the stack and is gone once its bounds are recorded.
                cMapblock measured;
                measured.Generate(bx, by, images, buffered.GetLandTextures());
                MeasureBlock(&measured, bx, by, area, reachPart);
                continue;
            }
            std::unique_ptr<cMapblock> block(new cMapblock());
            block->Generate(bx, by, images, buffered.GetLandTextures());
            MeasureBlock(block.get(), bx, by, area, reachPart);
            const size_t objects = block->Objects().size();
            // fetch_add returns the total before this block, so the block that crosses the budget
            // is still kept. With a budget of 1000 and 990 held, a block of 100 objects stays and
            // the next one is refused. A refused block takes its count back so that the total
            // covers only held blocks.
            if (state->heldObjects.fetch_add(objects) < objectsKept) {
                state->generated[static_cast<size_t>(k)] = std::move(block);
            } else {
                state->heldObjects.fetch_sub(objects);
            }
        }
    }
}

// Buffers the generated blocks in the order of the range while fewer than keptMeasured
// were kept and the buffer holds fewer than objectsKept objects; the rest are let go.
void Renderer::KeepGenerated(DrawContext& context, MeasureState* state) {
    size_t kept = 0;
    for (size_t k = 0; k < state->generated.size(); ++k) {
        // ObjectCount includes blocks buffered before measuring began, so the budget is tested
        // again here against the whole buffer.
        if (kept >= keptMeasured || context.blocks.ObjectCount() >= objectsKept) {
            break;
        }
        if (std::unique_ptr<cMapblock>& block = state->generated[k]) {
            int bx, by;
            BlockAt(k, rangeHigh, &bx, &by);
            if (context.blocks.Keep(bx, by, block.get())) {
                // Keep has taken ownership when it returns true. Otherwise the slot still owns the
                // block and frees it along with the state.
                block.release();
                ++kept;
            }
        }
    }
}

// Besides having reaches at all, the measured extents must match the configured range, because
// Index uses rangeHigh as its stride.
bool Renderer::StreamingReady() const {
    return streaming && !reach.empty() &&
           reach.size() == static_cast<size_t>(rangeWide) * static_cast<size_t>(rangeHigh) &&
           rangeWide == nConfig::maxblockx - nConfig::minblockx + 1 &&
           rangeHigh == nConfig::maxblocky - nConfig::minblocky + 1;
}

size_t Renderer::Index(int bx, int by) const {
    // The inverse of BlockAt. With minimum (10, 20) and rangeHigh 5, block (12, 23) has index 2 *
    // 5 + 3 = 13, and 13 / 5 and 13 % 5 lead back to 2 and 3.
    return static_cast<size_t>(bx - nConfig::minblockx) * static_cast<size_t>(rangeHigh) +
           static_cast<size_t>(by - nConfig::minblocky);
}

const WideRect& Renderer::Reach(int bx, int by) const {
    return reach[Index(bx, by)];
}

WideRect& Renderer::Reach(int bx, int by) {
    // Casting const away is allowed here because this overload is called on a non-const renderer,
    // whose vector elements are writable.
    return const_cast<WideRect&>(static_cast<const Renderer*>(this)->Reach(bx, by));
}

void Renderer::PlaceBlocks(DrawContext& context, int dx, int dy,
                           std::vector<PlacedBlock>* placed) const {
    // Block origins lie on a diagonal grid: u = dbx + dby and v = dbx - dby step 176 pixels
    // along x and y. Only origins within the widest reach of any block can matter.
    int left = offsetX + dx;
    int top = offsetY + dy;
    // A block at x = 176 * u + left can touch the pass only if x + maxx >= 0 and x + minx <=
    // CULL_AREA - 1. Solving for u rounds the lower limit up and the upper one down: with left = 0
    // and maxx = 200, u starts at -1. The limits for v follow in the same way from y.
    int u0 = CeilDiv(-reachAll.maxx - left, BLOCK_STEP);
    int u1 = FloorDiv(CULL_AREA - 1 - reachAll.minx - left, BLOCK_STEP);
    int v0 = CeilDiv(-reachAll.maxy - top, BLOCK_STEP);
    int v1 = FloorDiv(CULL_AREA - 1 - reachAll.miny - top, BLOCK_STEP);
    // Since u + v = 2 * dbx, the sums of the limits bound dbx, which is then cut to the measured
    // range.
    int firstX = std::max(0, CeilDiv(u0 + v0, 2));
    int lastX = std::min(rangeWide - 1, FloorDiv(u1 + v1, 2));
    for (int dbx = firstX; dbx <= lastX; ++dbx) {
        // The same limits solved for dby at this dbx: u >= u0 gives dby >= u0 - dbx, and v <= v1
        // gives dby >= dbx - v1. The upper end mirrors this with u1 and v0.
        int lowY = std::max({0, u0 - dbx, dbx - v1});
        int highY = std::min({rangeHigh - 1, u1 - dbx, dbx - v0});
        // by rises as dby falls: the same order as a walk over the whole range.
        for (int dby = highY; dby >= lowY; --dby) {
            int bx = nConfig::minblockx + dbx;
            int by = nConfig::maxblocky - dby;
            const WideRect& r = Reach(bx, by);
            int x, y;
            BlockOrigin(bx, by, dx, dy, &x, &y);
            // The limits above use the widest reach of all blocks, so each block is tested again
            // with its own. Doing this before context.Block avoids asking for blocks the pass does
            // not show.
            if (r.x + r.w + x < 0 || r.y + r.h + y < 0 || x + r.x > CULL_AREA - 1 ||
                y + r.y > CULL_AREA - 1) {
                continue;
            }
            if (cMapblock* block = context.Block(bx, by)) {
                placed->push_back({block, bx, by, x, y});
            }
        }
    }
}

// The last row of passes that can place this block, counted in image coordinates and so with dx
// and dy at 0. An edge exactly at CULL_AREA counts as row 1, which agrees with PlaceBlocks, where
// a drawing ending at 0 is still placed.
int Renderer::LastRow(int bx, int by) const {
    int x, y;
    BlockOrigin(bx, by, 0, 0, &x, &y);
    const WideRect& r = Reach(bx, by);
    return FloorDiv(y + r.y + r.h, CULL_AREA);
}

int Renderer::LastColumn(int bx, int by) const {
    int x, y;
    BlockOrigin(bx, by, 0, 0, &x, &y);
    const WideRect& r = Reach(bx, by);
    return FloorDiv(x + r.x + r.w, CULL_AREA);
}

// A block whose drawing ends within this pass's row and column, or earlier, is not
// needed by any later pass.
void Renderer::ReleaseFinished(DrawContext& context, const std::vector<PlacedBlock>& placed, int dx,
                               int dy) const {
    // Passes move the picture by negative offsets, so dy = -2 * CULL_AREA is row 2.
    int row = FloorDiv(-dy, CULL_AREA);
    int column = FloorDiv(-dx, CULL_AREA);
    for (const PlacedBlock& p : placed) {
        int lastRow = LastRow(p.bx, p.by);
        // This relies on passes running row by row from the top and left to right within a row. In
        // another order, blocks would be removed while still needed and have to be fetched again.
        if (lastRow < row || (lastRow == row && LastColumn(p.bx, p.by) <= column)) {
            context.blocks.Remove(p.bx, p.by);
        }
    }
}

void Renderer::ReleaseAbove(DrawContext& context, int dy) const {
    if (!StreamingReady()) {
        return;
    }
    int row = FloorDiv(-dy, CULL_AREA);
    context.blocks.RemoveIf([&](int bx, int by) {
        // Blocks outside the range have no reach to look up, so they are left in the buffer. The
        // range test must stay ahead of LastRow.
        bool inRange = bx >= nConfig::minblockx && bx <= nConfig::maxblockx &&
                       by >= nConfig::minblocky && by <= nConfig::maxblocky;
        return inRange && LastRow(bx, by) < row;
    });
}

// drawnBlocks tells what happened: 0 without a context, -1 when the whole range was walked,
// otherwise the number of blocks placed by the pass.
void Renderer::Rebuild(int dx, int dy) {
    SDL_Surface* screen = SDLscreen ? SDLscreen->surface : nullptr;
    if (!viewContext) {
        drawnBlocks = 0;
    } else if (!StreamingReady()) {
        drawnBlocks = -1;
        DrawAll(*viewContext, screen, dx, dy);
    } else {
        drawnBlocks = DrawPass(*viewContext, screen, dx, dy);
    }
}

// Draws one pass and then trims the block buffer. Without a target nothing is drawn and the result
// is 0, but blocks are still placed and released as in a normal pass.
int Renderer::DrawPass(DrawContext& context, SDL_Surface* target, int dx, int dy) const {
    if (!StreamingReady()) {
        return 0;
    }
    std::vector<PlacedBlock> placed;
    PlaceBlocks(context, dx, dy, &placed);
    if (target) {
        // The ground of all blocks goes first. Drawn block by block, the ground of a later block
        // would cover statics that rise from its neighbour.
        for (const PlacedBlock& p : placed) {
            p.block->RenderGround(context, p.x, p.y, target, nullptr);
        }
        for (const PlacedBlock& p : placed) {
            p.block->RenderStatics(context, p.x, p.y, target, nullptr, KIND_STATIC);
        }
    }
    // The entries in placed are plain pointers to buffered blocks, so removal has to wait until
    // both drawing loops are done. From here on only their coordinates are used.
    ReleaseFinished(context, placed, dx, dy);
    // Still over budget, so this pass's other blocks go too, even if a later pass shows them. That
    // pass then asks the context for them again.
    if (context.blocks.ObjectCount() > objectsKept) {
        for (const PlacedBlock& p : placed) {
            context.blocks.Remove(p.bx, p.by);
        }
    }
    return target ? static_cast<int>(placed.size()) : 0;
}

// Every block of the range at its place for (dx, dy), in bx-major order.
template <class Draw>
void Renderer::DrawEachBlock(DrawContext& context, int dx, int dy, Draw draw) const {
    ForEachBlock(context, [&](cMapblock* block, int bx, int by) {
        int x, y;
        BlockOrigin(bx, by, dx, dy, &x, &y);
        draw(block, x, y);
    });
}

void Renderer::DrawAll(DrawContext& context, SDL_Surface* target, int dx, int dy) const {
    if (!target) {
        return;
    }
    // Two full walks, so that all ground lies beneath all statics, as in DrawPass.
    DrawEachBlock(context, dx, dy, [&](cMapblock* block, int x, int y) {
        block->RenderGround(context, x, y, target, nullptr);
    });
    DrawEachBlock(context, dx, dy, [&](cMapblock* block, int x, int y) {
        block->RenderStatics(context, x, y, target, nullptr, KIND_STATIC);
    });
}

void Renderer::RenderTerrain(SDL_Surface*, int dx, int dy) {
    // The surface argument is ignored and drawing goes to the screen's own surface.
    SDL_Surface* target = SDLscreen ? SDLscreen->surface : nullptr;
    if (viewContext && target) {
        DrawEachBlock(*viewContext, dx, dy, [&](cMapblock* block, int x, int y) {
            block->RenderGround(*viewContext, x, y, target, nullptr);
        });
    }
}

void Renderer::RenderStatics(SDL_Surface*, int dx, int dy) {
    SDL_Surface* target = SDLscreen ? SDLscreen->surface : nullptr;
    if (viewContext && target) {
        DrawEachBlock(*viewContext, dx, dy, [&](cMapblock* block, int x, int y) {
            block->RenderStatics(*viewContext, x, y, target, nullptr, KIND_STATIC);
        });
    }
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
    // A blit copies without scaling and reads only the position of this rectangle.
    SDL_Rect at = {0, 0, 0, 0};
    SDL_BlitSurface(backBuffer, &view, SDLscreen->surface, &at);
    SDLscreen->Flip();
}

// Keeps both scroll positions within 0..VIEW_WRAP - 1 and moves the block position to match. With
// a wrap of 352, scrollX 340 plus 20 becomes 8 with blockX + 1 and blockY - 1, which is one
// diagonal step straight to the right. Vertical wraps change both block coordinates the same way.
// Only one wrap is applied per call, so a single step must not exceed VIEW_WRAP.
void Renderer::Scroll(int dx, int dy) {
    scrollX += dx;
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
    // World cells become blocks of 8 by 8. The scroll position is kept, and the new place is
    // presented by the next RenderScene.
    blockX = x / 8;
    blockY = y / 8;
    dirty = true;
}

bool Renderer::RenderScene() {
    if (SDLscreen) {
        SDLscreen->CheckUpdate();
    }
    // A dirty view is presented first and returns at once, so an update pending at the same time
    // waits for the next call.
    if (dirty) {
        dirty = false;
        PresentView();
        return true;
    }
    if (SDLscreen && SDLscreen->updatePending) {
        printf("%i\n", texture_mem.load());  // the interactive design requires this print
        SDLscreen->updatePending = false;
        PresentView();
        return true;
    }
    return true;
}

void Renderer::SetRenderFlag(int flag, int value) {
    // Flag 0 is the only one accepted; any other number is logged and leaves renderFlags
    // unchanged.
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
