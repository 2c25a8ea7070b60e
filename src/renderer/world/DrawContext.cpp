/*
 * Ties one thread's image cache to the store it was given and its blocks to the land textures.
 */
#include "renderer/world/DrawContext.h"

#include "renderer/world/ImageStore.h"

DrawContext::DrawContext(ImageStore* store, const LandTextures& land) : images(store) {
    blocks.SetLandTextures(land);
}

SharedStretchMaps* DrawContext::SharedMaps() const {
    ImageStore* store = Store();
    return store ? &store->StretchMaps() : nullptr;
}
