#pragma once

#include <cstddef>  // Cache.h uses size_t

#include "loaders/Texture.h"
#include "renderer/world/Cache.h"

class ImageStore;

// The front through which drawing asks for tile images. Missing images are cached as empty
// Textures (width and height 0) so that they are not read again. Returned Textures stay
// owned by the caches and are valid until the next request to the same cache.
class TextureBuffer {
public:
    // Images from `store` (a batch run's, shared by its drawing threads) instead of this
    // buffer's own caches; null: from the caches.
    explicit TextureBuffer(ImageStore* store = nullptr);
    virtual ~TextureBuffer();
    TextureBuffer(const TextureBuffer&) = delete;
    TextureBuffer& operator=(const TextureBuffer&) = delete;

    // Land tile image (44 x 44 diamond), id 0..0x3FFF.
    Texture* GetGroundTexture(int id);
    // Art id: land tiles below 0x4000 (sharing the land cache), statics 0x4000..0xFFFF.
    Texture* GetArtTexture(int id);
    // Art id `id` of a static whose record names hue `hue` and whose tile has the tile
    // data flags `tileFlags`: in that hue where the shared store has the run's hues
    // (HUES 1); else, and on the interactive path, as GetArtTexture gives it.
    Texture* GetStaticArt(int id, uint16_t hue, uint32_t tileFlags);
    // Ground texture (square, 32-bit or, from a shared store, opaque 5-5-5), id 0..0x3FFF.
    Texture* GetGroundTexmap(int id);

    ImageStore* Shared() const { return shared; }
    // Ground textures this buffer read into its own cache so far: whatever was made from
    // the texture of an id may be stale once it changes (the cache may have let go of the
    // texture and read another one under that id). A store's images never change.
    unsigned long GroundLoads() const { return groundLoads; }

private:
    ImageStore* const shared;
    unsigned long groundLoads = 0;
    // Destroyed in reverse order: ground textures, static art, ground art.
    Cache<Texture> groundArt;
    Cache<Texture> staticArt;
    Cache<Texture> groundTexmaps;
};

// The texture buffer of the interactive view's drawing context (Game::LoadMuls), for the
// code of the interactive design that reaches it by this name. The batch run never reads
// it: each of its drawing threads has a context of its own.
extern TextureBuffer* pTextureBuffer;
