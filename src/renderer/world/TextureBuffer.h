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
    TextureBuffer();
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

    // While a store is set, images come from it instead of this buffer's own caches
    // (a drawing thread of a batch run shares its run's store); null goes back to them.
    void Share(ImageStore* store) { shared = store; }
    ImageStore* Shared() const { return shared; }

private:
    ImageStore* shared = nullptr;
    // Destroyed in reverse order: ground textures, static art, ground art.
    Cache<Texture> groundArt;
    Cache<Texture> staticArt;
    Cache<Texture> groundTexmaps;
};

// The texture buffer of the calling thread, set like pMapbuffer: Game::Init sets the main
// thread's, and each batch drawing thread installs one of its own (PassWorker::Run), so
// the image caches are never shared between threads.
extern thread_local TextureBuffer* pTextureBuffer;
