#pragma once

#include "renderer/world/LandTextures.h"
#include "renderer/world/MapBuffer.h"
#include "renderer/world/StretchMapCache.h"
#include "renderer/world/StretchedCellPainter.h"
#include "renderer/world/TextureBuffer.h"

class ImageStore;
class cMapblock;

// What one drawing thread draws with: its blocks, its image cache (in a batch run a front
// to the run's store of decoded images, which all its drawing threads share), the stretch
// maps it made and its evenly lit cells. Whoever draws makes one and hands it down to the
// block drawing: each drawing thread of a batch run, each measuring thread, the interactive
// view. Never shared between threads: only the store behind it is.
class DrawContext {
public:
    // Images from `store` (the run's, shared; null: the context's own caches, as the
    // interactive view has them); land cells of blocks generated through Block() are
    // stretched with the ground textures `land` names.
    explicit DrawContext(ImageStore* store = nullptr, const LandTextures& land = LandTextures());
    DrawContext(const DrawContext&) = delete;
    DrawContext& operator=(const DrawContext&) = delete;

    // The block of (bx, by), generated with this context's images on first request; null
    // outside 0..65535.
    cMapblock* Block(int bx, int by) { return blocks.CreateBlock(bx, by, &images); }
    ImageStore* Store() const { return images.Shared(); }
    // The stretch maps of the run, shared by its drawing threads; null without a store.
    SharedStretchMaps* SharedMaps() const;

    cMapbuffer blocks;
    TextureBuffer images;
    StretchMapCache stretchMaps;  // those the shared table has no room for, or all of them
    StretchedCellPainter cellPainter;
};
