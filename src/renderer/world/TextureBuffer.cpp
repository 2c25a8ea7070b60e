/*
 * Serves tile images by id in a fixed order: the id's range is checked, then a shared store, if
 * there is one, answers alone; otherwise the own cache is searched and the loader is asked on a
 * miss. What the loader gives, even nothing, goes into the cache. The global loaders are needed
 * only for such a miss, so cached images are still found without them.
 */
#include "renderer/world/TextureBuffer.h"

#include "base/Geometry.h"
#include "loaders/ArtLoader.h"
#include "loaders/GroundTextureLoader.h"
#include "loaders/StaticHues.h"
#include "renderer/world/ImageStore.h"

TextureBuffer* pTextureBuffer = nullptr;

namespace {
const uint32_t kMaxLandId = 0x3FFF;
const uint32_t kMaxArtId = 0xFFFF;
const uint32_t kFirstStaticId = FIRST_STATIC_ART;

void SetUp(Cache<Texture>& cache, uint16_t slots, uint32_t limit) {
    cache.setCacheSize(slots);
    cache.setLimit(limit);
    cache.setOwning(true);
}

// A missing image is remembered as an empty Texture so that it is not read again.
Texture* OrEmpty(Texture* texture) {
    return texture ? texture : new Texture();
}
}  // namespace

TextureBuffer::TextureBuffer(ImageStore* store) : shared(store) {
    SetUp(groundArt, 0x4000, 1000);
    // Static art ids run from 0x4000 to 0xFFFF.
    SetUp(staticArt, 0xC000, 500);
    SetUp(groundTexmaps, 0x4000, 200);
}

TextureBuffer::~TextureBuffer() = default;

Texture* TextureBuffer::GetGroundTexture(int id) {
    // The cast turns a negative id into a large number (-1 becomes 0xFFFFFFFF), so the one
    // comparison below rejects ids on both sides of the range.
    uint32_t key = static_cast<uint32_t>(id);
    if (key > kMaxLandId) {
        return nullptr;
    }
    if (shared) {
        return shared->Get(ImageStore::Kind::LandArt, key);
    }
    if (Texture* hit = groundArt.find(key)) {
        return hit;
    }
    // Nothing is cached here, so the image can still be read by a later request once the loaders
    // exist.
    if (!pGroundTextureLoader || !pArtLoader) {
        return nullptr;
    }
    Texture* texture = OrEmpty(pArtLoader->LoadArt(id));
    groundArt.addEntry(key, texture);
    return texture;
}

Texture* TextureBuffer::GetArtTexture(int id) {
    uint32_t key = static_cast<uint32_t>(id);
    if (key <= kMaxLandId) {
        return GetGroundTexture(id);
    }
    if (key > kMaxArtId) {
        return nullptr;
    }
    if (shared) {
        return shared->Get(ImageStore::Kind::StaticArt, key);
    }
    // Static keys count from the first static id, which keeps them within the 0xC000 slots of this
    // cache.
    if (Texture* hit = staticArt.find(key - kFirstStaticId)) {
        return hit;
    }
    if (!pArtLoader) {
        return nullptr;
    }
    Texture* texture = OrEmpty(pArtLoader->LoadArt(id));
    staticArt.addEntry(key - kFirstStaticId, texture);
    return texture;
}

Texture* TextureBuffer::GetStaticArt(int id, uint16_t hue, uint32_t tileFlags) {
    // Hue 0, no store or a store without hues all end in the plain image. A resolved hue other
    // than 0 therefore implies that `shared` is set, which the last line relies on.
    const StaticHues* hues = shared && hue ? shared->Hues() : nullptr;
    const uint16_t resolved = hues ? hues->Resolve(hue, tileFlags) : 0;
    if (resolved == 0) {
        return GetArtTexture(id);
    }
    return shared->GetHued(static_cast<uint32_t>(id), resolved);
}

Texture* TextureBuffer::GetGroundTexmap(int id) {
    uint32_t key = static_cast<uint32_t>(id);
    if (key > kMaxLandId) {
        return nullptr;
    }
    if (shared) {
        return shared->Get(ImageStore::Kind::GroundTexture, key);
    }
    if (Texture* hit = groundTexmaps.find(key)) {
        return hit;
    }
    if (!pGroundTextureLoader) {
        return nullptr;
    }
    Texture* texture = OrEmpty(pGroundTextureLoader->LoadTexture(id));
    // Only a read counts, not a cache hit, and a read that found no image counts too. With a
    // shared store this line is never reached and the count stays 0.
    ++groundLoads;
    groundTexmaps.addEntry(key, texture);
    return texture;
}
