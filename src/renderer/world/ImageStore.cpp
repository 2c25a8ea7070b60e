/*
 * Hands out shared images through one atomic word per slot, which goes from empty to being decoded
 * to a published pointer and, on eviction, back to empty. Get and GetHued find the slot; when it
 * holds no image, WaitOrMake lets one thread make it while the others wait. Removal is driven by
 * RowBoundary: Evict empties the oldest slots and stamps their images with a new epoch, and
 * FreeRetired deletes those whose stamp every reader has reached. A reader that stops calling
 * RowBoundary without leaving holds back every later free.
 */
#include "renderer/world/ImageStore.h"

#include <algorithm>
#include <limits>
#include <new>
#include <thread>

#include "base/Debug.h"
#include "base/Geometry.h"
#include "base/Limits.h"
#include "loaders/ArtLoader.h"
#include "loaders/GroundTextureLoader.h"
#include "loaders/StaticHues.h"
#include "renderer/world/HuedArt.h"

namespace {

// Land art ids lie below the first static's, static ones from it up to 0xFFFF; ground
// texture ids are below 0x4000.
const uint32_t kFirstStaticId = FIRST_STATIC_ART;
const uint32_t kLandSlots = kFirstStaticId;
const uint32_t kStaticSlots = 0x10000 - kFirstStaticId;
const uint32_t kTextureSlots = 0x4000;
const uintptr_t kEmpty = 0;
// No Texture lies at address 1, so any value above this one is a pointer to a published image.
const uintptr_t kDecoding = 1;
// As the largest value it drops out of the minimum in FreeRetired, so an offline reader holds
// nothing back.
const uint64_t kOffline = std::numeric_limits<uint64_t>::max();
const uint32_t kHuedBucketBits = 12;
const uint32_t kHuedBuckets = 1u << kHuedBucketBits;
// Bookkeeping of one held image besides its pixels.
const size_t kImageOverhead = sizeof(Texture) + sizeof(SDL_Surface) + 128;

// Added to `held` at publication and subtracted at eviction, so it must give the same result both
// times. A 16-bit surface with pitch 88 and 44 rows counts 3872 bytes plus the overhead.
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
      huedBuckets(new std::atomic<HuedNode*>[kHuedBuckets]),
      pixels(budgetBytes) {
    // The array's atomics need not start with a value, so each is stored before its first use.
    for (uint32_t b = 0; b < kHuedBuckets; ++b) {
        huedBuckets[b].store(nullptr);
    }
    for (int k = 0; k < readers; ++k) {
        seen[static_cast<size_t>(k)].store(kOffline);
    }
}

// No reader may still be drawing. Retired images have already left their slots, so none is deleted
// twice.
ImageStore::~ImageStore() {
    ForEachSlot([](Slot& slot) {
        uintptr_t value = slot.image.load();
        if (value > kDecoding) {
            delete AsTexture(value);
        }
    });
    for (uint32_t b = 0; b < kHuedBuckets; ++b) {
        for (HuedNode* node = huedBuckets[b].load(); node;) {
            HuedNode* next = node->next;
            delete node;
            node = next;
        }
    }
    for (const Retired& r : retired) {
        delete r.image;
    }
}

// Nodes pushed while the walk runs may be missed until the next walk; the acquire load makes those
// it meets fully visible.
template <class Visit>
void ImageStore::ForEachSlot(Visit visit) {
    for (uint32_t i = 0; i < kLandSlots + kStaticSlots + kTextureSlots; ++i) {
        visit(slots[i]);
    }
    for (uint32_t b = 0; b < kHuedBuckets; ++b) {
        for (HuedNode* node = huedBuckets[b].load(std::memory_order_acquire); node;
             node = node->next) {
            visit(node->slot);
        }
    }
}

// The slots lie in one array, land art first, then static art, then ground textures: static art
// 0x4005 is slot 0x4000 + 5.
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
    // Pairs with the release store in WaitOrMake, so whoever sees the pointer also sees the
    // finished image.
    uintptr_t value = slot->image.load(std::memory_order_acquire);
    return value > kDecoding ? AsTexture(value)
                             : WaitOrMake(*slot, [this, kind, id] { return Decode(kind, id); });
}

// The node of `key`, added when missing; null past the cap on pairs.
ImageStore::HuedNode* ImageStore::FindHued(uint32_t key) {
    // The top 12 bits of the product pick the bucket, which spreads neighbouring keys: key 1 goes
    // to 0x9E3, key 2 to 0x3C6.
    std::atomic<HuedNode*>& bucket = huedBuckets[(key * 0x9E3779B1u) >> (32 - kHuedBucketBits)];
    HuedNode* head = bucket.load(std::memory_order_acquire);
    for (HuedNode* node = head; node; node = node->next) {
        if (node->key == key) {
            return node;
        }
    }
    // The place is taken before the node exists and given back on refusal or a lost race, so
    // concurrent threads cannot add more than the cap.
    if (huedPairs.fetch_add(1) >= limits::kHuedImages) {
        huedPairs.fetch_sub(1);
        if (!huedFull.exchange(true)) {
            VLOG("More hued images than a map can need; further statics are drawn unhued",
                 LEVEL_WARNING);
        }
        return nullptr;
    }
    auto* added = new HuedNode{key, {}, head};
    // On a lost race the new head is searched down to the head searched before.
    while (!bucket.compare_exchange_weak(added->next, added, std::memory_order_acq_rel)) {
        for (HuedNode* node = added->next; node != head; node = node->next) {
            if (node->key == key) {
                delete added;
                huedPairs.fetch_sub(1);
                return node;
            }
        }
        head = added->next;
    }
    return added;
}

Texture* ImageStore::MakeHued(uint32_t id, uint16_t hue) {
    // The base stays valid here because this thread passes no row boundary meanwhile. Making a
    // hued image may wait for a static one but not the reverse, so the waits cannot form a circle.
    Texture* base = Get(Kind::StaticArt, id);
    if (!base) {
        return new Texture();
    }
    return MakeHuedArt(*base, hues->RampOf(hue), (hue & StaticHues::kPartial) != 0, &pixels);
}

Texture* ImageStore::GetHued(uint32_t id, uint16_t hue) {
    if (!hues || hue == 0 || !SlotOf(Kind::StaticArt, id)) {
        return Get(Kind::StaticArt, id);
    }
    // SlotOf has limited the id to 16 bits, so the pair fits one key: id 0x4001 with hue 0x21
    // gives 0x40010021.
    HuedNode* node = FindHued(id << 16 | hue);
    if (!node) {
        return Get(Kind::StaticArt, id);
    }
    uintptr_t value = node->slot.image.load(std::memory_order_acquire);
    return value > kDecoding
               ? AsTexture(value)
               : WaitOrMake(node->slot, [this, id, hue] { return MakeHued(id, hue); });
}

Texture* ImageStore::Decode(Kind kind, uint32_t id) {
    int at = static_cast<int>(id);
    Texture* image = kind == Kind::GroundTexture ? textures->ViewTexture555(at, &pixels)
                     : kind == Kind::StaticArt   ? art->ViewStaticArt(at, &pixels)
                                                 : art->LoadArt(at, &pixels);
    // An empty Texture fills the slot, so a missing image is not looked for again while it is
    // held.
    return image ? image : new Texture();
}

template <class Make>
Texture* ImageStore::WaitOrMake(Slot& slot, Make make) {
    for (;;) {
        // Reset on each pass, since a failed exchange overwrites it with the slot's value.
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
        image = make();
    } catch (...) {
        // Without this the waiting threads would spin forever; now one of them tries again.
        slot.image.store(kEmpty);
        throw;
    }
    // Size and publication number are set before the pointer is published, so Evict finds both in
    // place for any image it sees.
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
    // Checked again under the lock, as another reader may have evicted in the meantime.
    if (held.load() > budget) {
        Evict();
    }
    FreeRetired();
}

// Unpublishes the oldest images until the store holds 7/8 of its budget.
void ImageStore::Evict() {
    struct Held {
        uint64_t published;
        Slot* slot;
    };
    std::vector<Held> candidates;
    ForEachSlot([&candidates](Slot& slot) {
        if (slot.image.load() > kDecoding) {
            candidates.push_back({slot.published.load(std::memory_order_relaxed), &slot});
        }
    });
    std::sort(candidates.begin(), candidates.end(),
              [](const Held& a, const Held& b) { return a.published < b.published; });
    // Going below the budget keeps the next few images from starting another eviction: 512 MiB
    // goes down to 448 MiB.
    const size_t target = budget - budget / 8;
    std::vector<Texture*> unpublished;
    for (const Held& c : candidates) {
        if (held.load() <= target) {
            break;
        }
        Texture* image = AsTexture(c.slot->image.exchange(kEmpty));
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

// Runs with `evicting` held. With readers at epochs 5 and 7 and one offline, the oldest is 5:
// images stamped 5 are deleted, those stamped 6 wait.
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
    // Rounds up to a multiple of 64, so 3872 becomes 3904.
    size_t size = (bytes + kAlign - 1) & ~(kAlign - 1);
    size_t at = used.load(std::memory_order_relaxed);
    do {
        // `used` stays within the capacity, so the subtraction cannot wrap; a failed exchange
        // reloads `at` and the room is tested again.
        if (size > capacity - at) {
            return nullptr;
        }
    } while (!used.compare_exchange_weak(at, at + size, std::memory_order_relaxed));
    return memory.data() + at;
}
