/*
 * Hands the land textures to its blocks on construction; the shared maps are null without a store.
 */
#include "renderer/DrawContext.h"

#include "renderer/ImageStore.h"

DrawContext::DrawContext(ImageStore* store, const LandTextures& land) : images(store) {
    blocks.SetLandTextures(land);
}

SharedStretchMaps* DrawContext::SharedMaps() const {
    ImageStore* store = Store();
    return store ? &store->StretchMaps() : nullptr;
}
