#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/Limits.h"
#include "renderer/world/MapBlock.h"

// Places the configured block range on the drawing surface, measures it and draws it:
// all terrain first, then all statics. Also holds the state of an interactive view.
class DrawContext;
class TextureBuffer;

class Renderer {
public:
    Renderer() = default;
    virtual ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    virtual bool Init();
    virtual bool DeInit();
    virtual bool RenderScene();

    // Despite its name, measures everything: generates every block of the range with the
    // images of `context` and measures the union of their bounds; the width and height go
    // to nConfig::width and nConfig::height, the offsets put its top-left corner at (0, 0).
    // When streaming it also keeps each block's drawing reach, which the passes use to pick
    // and drop blocks, and keeps the first blocks in the context for the first passes.
    // Measured in 32 bits; the caller decides what size it can use.
    // Prints the size ("Bitmap Size: W H") unless told not to. When streaming, up to
    // `threads` threads measure the blocks that are not kept (the result is the same), each
    // with images from the context's store.
    void RecalcHeight(DrawContext& context, bool printSize = true, int threads = 1);
    // The drawing context of the interactive view, which the methods without one use:
    // RecalcHeight, Rebuild, RenderTerrain and RenderStatics (these draw on the screen).
    void SetView(DrawContext* context) { viewContext = context; }
    DrawContext* View() const { return viewContext; }
    void RecalcHeight(bool printSize = true, int threads = 1);
    void Rebuild(int dx, int dy);
    void RenderTerrain(SDL_Surface* surface, int dx, int dy);
    void RenderStatics(SDL_Surface* surface, int dx, int dy);
    void Scroll(int dx, int dy);
    void TeleportTo(int x, int y);
    void SetRenderFlag(int flag, int value);
    int GetRenderFlag(int mask) const { return renderFlags & mask; }

    // Empty: the interactive design requires these operations; nothing here needs them.
    void RebuildPartX(int) {}
    void RebuildPartY(int) {}
    void RenderDynamics(bool) {}
    void RenderCharacters(bool) {}
    void GetRoofHeight() {}

    // Batch use: the area is drawn in passes of CULL_AREA pixels laid edge to edge from the
    // area's top-left corner, row by row from the top, each row from the left. Measuring
    // then keeps only a bounded number of blocks, each pass visits only the blocks whose
    // drawing can touch it, and a block is dropped after the last pass it can touch.
    // Up to keepMeasured blocks generated while measuring are kept for the passes. When
    // the blocks alive hold more than objectBudget drawable objects (damaged statics can
    // give every block tens of thousands), a pass lets go of all its blocks after drawing
    // them, and later passes generate again what they need.
    void SetStreaming(bool on, size_t keepMeasured = 4096,
                      size_t objectBudget = limits::kBlockObjectBudget) {
        streaming = on;
        keptMeasured = keepMeasured;
        objectsKept = objectBudget;
    }
    // Blocks the last Rebuild drew (not culled): 0 left the surface as it was; -1 when
    // the blocks were not counted (not streaming).
    int DrawnBlocks() const { return drawnBlocks; }
    // Streaming: draws the pass at (dx, dy) into target with the blocks and images of
    // `context`, dropping those of its blocks no later pass needs, and returns the blocks
    // drawn, as Rebuild does on the screen surface. Several threads may draw passes at
    // once, each into its own surface with its own context: the renderer is only read.
    int DrawPass(DrawContext& context, SDL_Surface* target, int dx, int dy) const;
    // Not streaming: draws every block of the range, placed for (dx, dy), into target with
    // `context`.
    void DrawAll(DrawContext& context, SDL_Surface* target, int dx, int dy) const;
    bool Streaming() const { return StreamingReady(); }
    // Streaming: lets go of the blocks of `context` whose drawing ends above the pass row
    // at dy. A thread that draws every other pass row would otherwise keep every block it
    // shares with the rows in between.
    void ReleaseAbove(DrawContext& context, int dy) const;

    // Streaming, once measured: the drawing extent and the bounds of block (bx, by) of the
    // range, block-local (empty for a block outside the map); empty boxes otherwise.
    WideRect MeasuredReach(int bx, int by) const {
        return StreamingReady() ? Reach(bx, by) : WideRect();
    }
    WideRect MeasuredBounds(int bx, int by) const {
        return StreamingReady() ? blockBounds[Index(bx, by)] : WideRect();
    }
    // Streaming: takes what RecalcHeight would measure from an earlier measure of the same
    // range instead of generating every block: each block's drawing extent and bounds,
    // x-major over the range, as MeasuredReach and MeasuredBounds gave them (bounds of
    // width 0: a block outside the map). Sets the size and offsets as RecalcHeight does,
    // printing the size unless told not to. False, nothing set, when the lists do not fit
    // the range.
    bool UseMeasured(std::vector<WideRect> reaches, std::vector<WideRect> bounds, bool printSize);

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
    // A block of the range placed on the surface for one pass.
    struct PlacedBlock {
        cMapblock* block;
        int bx, by, x, y;
    };

    void FreeBuffers();
    // The size and offsets of the measured `area`, printed unless told not to.
    void SetMeasured(const WideRect& area, bool printSize);
    void MeasureBlock(cMapblock* block, int bx, int by, WideRect* area, BoxUnion* reachPart);
    // The blocks measuring shares out, and those it generated that may be kept.
    struct MeasureState {
        explicit MeasureState(size_t mayKeep) : generated(mayKeep) {}
        std::atomic<uint64_t> next{0};                      // the first block not yet taken
        std::vector<std::unique_ptr<cMapblock>> generated;  // by block index
        std::atomic<size_t> heldObjects{0};                 // of the generated blocks
    };
    void MeasureAll(DrawContext& context, int threads, WideRect* area);
    void MeasureShare(MeasureState* state, const DrawContext& context, TextureBuffer* images,
                      WideRect* area, BoxUnion* reachPart);
    void KeepGenerated(DrawContext& context, MeasureState* state);
    bool StreamingReady() const;
    WideRect& Reach(int bx, int by);
    const WideRect& Reach(int bx, int by) const;
    size_t Index(int bx, int by) const;
    // The blocks of the range that can touch the surface shifted by (dx, dy), bx-major.
    void PlaceBlocks(DrawContext& context, int dx, int dy, std::vector<PlacedBlock>* placed) const;
    void ReleaseFinished(DrawContext& context, const std::vector<PlacedBlock>& placed, int dx,
                         int dy) const;
    // Pass row and column in which the drawing of block (bx, by) ends.
    int LastRow(int bx, int by) const;
    int LastColumn(int bx, int by) const;
    void PresentView();
    // Every block of the range, bx-major, generated on first use.
    void ForEachBlock(DrawContext& context,
                      const std::function<void(cMapblock*, int, int)>& visit) const;
    // Calls draw(block, x, y) for every block of `context` at its place for (dx, dy).
    template <class Draw>
    void DrawEachBlock(DrawContext& context, int dx, int dy, Draw draw) const;

    DrawContext* viewContext = nullptr;
    bool streaming = false;
    size_t keptMeasured = 0;
    size_t objectsKept = 0;
    int drawnBlocks = 0;
    std::vector<WideRect> reach;        // streaming: drawing extent of each block, block-local
    std::vector<WideRect> blockBounds;  // streaming: bounds of each block, block-local
    BoxUnion reachAll;                  // union of all of them
    int rangeWide = 0;
    int rangeHigh = 0;
};
