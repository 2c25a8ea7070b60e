#include "renderer/world/ImageStore.h"

#include <algorithm>
#include <limits>
#include <new>
#include <thread>

#include "loaders/ArtLoader.h"
#include "loaders/GroundTextureLoader.h"

namespace {

const uint32_t kLandSlots = 0x4000;
const uint32_t kStaticSlots = 0xC000;
const uint32_t kTextureSlots = 0x4000;
const uint32_t kFirstStaticId = 0x4000;
const uintptr_t kEmpty = 0;
const uintptr_t kDecoding = 1;
const uint64_t kOffline = std::numeric_limits<uint64_t>::max();
// Bookkeeping of one held image besides its pixels.
const size_t kImageOverhead = sizeof(Texture) + sizeof(SDL_Surface) + 128;

size_t BytesOf(const Texture* t) {
    const SDL_Surface* s = t->surface;
    const StaticArtRecord* runs = t->Runs();
    return kImageOverhead + (s ? static_cast<size_t>(s->pitch) * static_cast<size_t>(s->h) : 0) +
           (runs ? runs->size : 0);
}

Texture* AsTexture(uintptr_t value) {
    return reinterpret_cast<Texture*>(value);
}

}  // namespace

ImageStore::ImageStore(cArtLoader* artLoader, cGroundTextureLoader* textureLoader,
                       size_t budgetBytes, int readerCount)
    : art(artLoader),
      textures(textureLoader),
      budget(budgetBytes),
      slots(new Slot[kLandSlots + kStaticSlots + kTextureSlots]),
      seen(new std::atomic<uint64_t>[static_cast<size_t>(std::max(readerCount, 1))]),
      readers(std::max(readerCount, 1)),
      pixels(budgetBytes) {
    for (int k = 0; k < readers; ++k) {
        seen[static_cast<size_t>(k)].store(kOffline);
    }
}

ImageStore::~ImageStore() {
    for (uint32_t i = 0; i < kLandSlots + kStaticSlots + kTextureSlots; ++i) {
        uintptr_t value = slots[i].image.load();
        if (value > kDecoding) {
            delete AsTexture(value);
        }
    }
    for (const Retired& r : retired) {
        delete r.image;
    }
}

ImageStore::Slot* ImageStore::SlotOf(Kind kind, uint32_t id) {
    switch (kind) {
        case Kind::LandArt:
            return id < kLandSlots && art && textures ? &slots[id] : nullptr;
        case Kind::StaticArt:
            return id >= kFirstStaticId && id - kFirstStaticId < kStaticSlots && art
                       ? &slots[kLandSlots + (id - kFirstStaticId)]
                       : nullptr;
        case Kind::GroundTexture:
            return id < kTextureSlots && textures ? &slots[kLandSlots + kStaticSlots + id]
                                                  : nullptr;
    }
    return nullptr;
}

Texture* ImageStore::Get(Kind kind, uint32_t id) {
    Slot* slot = SlotOf(kind, id);
    if (!slot) {
        return nullptr;
    }
    uintptr_t value = slot->image.load(std::memory_order_acquire);
    return value > kDecoding ? AsTexture(value) : WaitOrDecode(*slot, kind, id);
}

Texture* ImageStore::Decode(Kind kind, uint32_t id) {
    int at = static_cast<int>(id);
    Texture* image = kind == Kind::GroundTexture ? textures->ViewTexture555(at, &pixels)
                     : kind == Kind::StaticArt   ? art->ViewStaticArt(at, &pixels)
                                                 : art->LoadArt(at, &pixels);
    return image ? image : new Texture();
}

Texture* ImageStore::WaitOrDecode(Slot& slot, Kind kind, uint32_t id) {
    for (;;) {
        uintptr_t expected = kEmpty;
        if (slot.image.compare_exchange_strong(expected, kDecoding)) {
            break;
        }
        if (expected > kDecoding) {
            return AsTexture(expected);
        }
        std::this_thread::yield();  // another thread is decoding this image
    }
    Texture* image = nullptr;
    try {
        image = Decode(kind, id);
    } catch (...) {
        slot.image.store(kEmpty);
        throw;
    }
    held += BytesOf(image);
    ++decoded;
    slot.published.store(++publications, std::memory_order_relaxed);
    slot.image.store(reinterpret_cast<uintptr_t>(image), std::memory_order_release);
    return image;
}

void ImageStore::RowBoundary(int reader, bool leaving) {
    if (reader < 0 || reader >= readers) {
        return;
    }
    seen[static_cast<size_t>(reader)].store(leaving ? kOffline : epoch.load());
    if (held.load() <= budget && retiredCount.load() == 0) {
        return;
    }
    std::unique_lock<std::mutex> lock(evicting, std::try_to_lock);
    if (!lock.owns_lock()) {
        return;  // another reader is evicting
    }
    if (held.load() > budget) {
        Evict();
    }
    FreeRetired();
}

// Unpublishes the oldest images until the store holds 7/8 of its budget.
void ImageStore::Evict() {
    struct Held {
        uint64_t published;
        uint32_t index;
    };
    std::vector<Held> candidates;
    for (uint32_t i = 0; i < kLandSlots + kStaticSlots + kTextureSlots; ++i) {
        if (slots[i].image.load() > kDecoding) {
            candidates.push_back({slots[i].published.load(std::memory_order_relaxed), i});
        }
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Held& a, const Held& b) { return a.published < b.published; });
    const size_t target = budget - budget / 8;
    std::vector<Texture*> unpublished;
    for (const Held& c : candidates) {
        if (held.load() <= target) {
            break;
        }
        Texture* image = AsTexture(slots[c.index].image.exchange(kEmpty));
        held -= BytesOf(image);
        unpublished.push_back(image);
    }
    // A reader that stores this epoch or a later one at a boundary got its images after
    // the slots above were emptied.
    uint64_t stamp = epoch.fetch_add(1) + 1;
    for (Texture* image : unpublished) {
        retired.push_back({image, stamp});
    }
}

void ImageStore::FreeRetired() {
    uint64_t oldest = kOffline;
    for (int k = 0; k < readers; ++k) {
        oldest = std::min(oldest, seen[static_cast<size_t>(k)].load());
    }
    auto kept = std::remove_if(retired.begin(), retired.end(), [oldest](const Retired& r) {
        if (r.epoch > oldest) {
            return false;
        }
        delete r.image;
        return true;
    });
    retired.erase(kept, retired.end());
    retiredCount.store(retired.size());
}

ImageStore::PixelSlab::PixelSlab(size_t bytes) {
    try {
        memory.Reserve(bytes);  // address space only: pages are backed when first touched
        capacity = memory.data() ? bytes : 0;
    } catch (const std::bad_alloc&) {
        capacity = 0;  // every image takes its pixels from the heap
    }
}

void* ImageStore::PixelSlab::Allocate(size_t bytes) {
    const size_t kAlign = 64;  // each image starts on a cache line of its own
    if (bytes > capacity) {
        return nullptr;
    }
    size_t size = (bytes + kAlign - 1) & ~(kAlign - 1);
    size_t at = used.load(std::memory_order_relaxed);
    do {
        if (size > capacity - at) {
            return nullptr;
        }
    } while (!used.compare_exchange_weak(at, at + size, std::memory_order_relaxed));
    return memory.data() + at;
}
