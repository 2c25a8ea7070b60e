#pragma once

// The mappings of stretched cells kept by shape: each drawing thread's own cache, and the
// table of a batch run that its drawing threads share without a lock.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/LargePages.h"
#include "renderer/world/StretchMap.h"

// Mappings shared by the drawing threads of a batch run: each shape is built once, by the
// first thread that asks for it, into one arena, and read by all. No lock is taken: a
// shape's slot is claimed with one atomic compare-and-swap and its map published once
// built; a thread asking for a shape another is building waits for it. The table and the
// arena are bounded (both only written where used): once either is full, further shapes
// are left to each thread's own StretchMapCache.
class SharedStretchMaps {
public:
    // Room for the shapes of a large sloped area (a 32 x 32-block area of a world whose
    // every cell is sloped draws with about 6,000).
    static const size_t DEFAULT_ARENA_BYTES = size_t(64) << 20;
    static const size_t DEFAULT_SHAPES = 16384;

    explicit SharedStretchMaps(size_t arenaBytes = DEFAULT_ARENA_BYTES,
                               size_t shapes = DEFAULT_SHAPES);
    size_t Count() const { return claimed.load(); }

private:
    friend class StretchMapCache;
    enum : uint32_t { BUILDING = 0, READY = 1, LEFT = 2 };
    struct Slot {
        std::atomic<uint64_t> tag{0};  // the shape's key + 1; 0 while free
        std::atomic<uint32_t> state{BUILDING};
        StretchPlacement placed{};  // set before the state turns READY
    };

    // Where the map of shape `key` lies, if it is built.
    bool Find(uint64_t key, StretchPlacement* placed) const;
    // The slot of shape `key`, claimed for the caller to build (`mine`) when no one has
    // yet; null when the table is full.
    Slot* Claim(uint64_t key, bool* mine);
    // Room for a map of `bytes` at byte `at` of the arena; false when it is full.
    bool Place(size_t bytes, size_t* at);
    void Publish(Slot* slot, const StretchPlacement& placed);
    void Leave(Slot* slot);  // the shape is not built here: askers build their own
    // Waits for a slot another thread claimed; false when it was left.
    bool Wait(const Slot* slot, StretchPlacement* placed) const;

    PageBuffer arena;
    const size_t capacity;
    std::atomic<size_t> used{0};
    std::unique_ptr<Slot[]> slots;
    const size_t slotCount;  // a power of two, at most half of them claimed
    std::atomic<size_t> claimed{0};
};

// Mappings by shape and texture size, as the terrain pass asks for them. They are kept
// one after another in an arena of `arenaBytes` (taken from the system once, and only
// written where used); when it is full the cache starts over at its beginning, so maps
// are built into memory already in use. A map from Get is valid until the next Get.
class StretchMapCache {
public:
    // 32 MiB a drawing thread: about 13,000 maps of level cells (2.4 KiB each), more than
    // the shapes a 32 x 32-block area of a world whose every cell is sloped draws with.
    static const size_t DEFAULT_ARENA_BYTES = size_t(32) << 20;
    // Bounds the index too, should the maps be small (44 pixels and 270 bytes at least).
    static const size_t MAX_MAPS = 65536;

    explicit StretchMapCache(size_t arenaBytes = DEFAULT_ARENA_BYTES) : capacity(arenaBytes) {}

    // The mapping for a cell whose height and offset follow from CalcStretchHeight.
    // With `shared`, shapes are taken from it (and built into it) while it has room.
    const StretchMap& Get(int dTop, int dBottom, int dRight, int size, int rowTexels,
                          SharedStretchMaps* shared = nullptr);
    size_t Count() const { return index.Size(); }
    // Asks for the start of the map of a shape to be loaded, where it is built already: a
    // cell drawn next reads it first.
    void Prefetch(int dTop, int dBottom, int dRight, int size, int rowTexels,
                  const SharedStretchMaps* shared) const;

private:
    using Placed = StretchPlacement;

    // Placed maps by shape key, in one array probed from the key's hash on (a lookup
    // per cell drawn: one cache line, where a node-based map chases two or three).
    class ShapeIndex {
    public:
        const Placed* Find(uint64_t key) const;
        void Insert(uint64_t key, const Placed& placed);  // the key must not be there yet
        void Clear();
        size_t Size() const { return count; }

    private:
        static const uint64_t EMPTY = ~0ull;  // never a key: no shape has it
        struct Slot {
            uint64_t key = EMPTY;
            Placed placed;
        };
        size_t Home(uint64_t key) const;

        std::vector<Slot> slots;  // a power of two of them, at most half in use
        size_t count = 0;
    };

    // The map of shape `key` from `shared`; false when the shape is left to this cache.
    bool GetShared(SharedStretchMaps& shared, uint64_t key, int dTop, int dBottom, int dRight,
                   int size, int rowTexels, int h, int off);

    PageBuffer arena;
    size_t capacity;
    size_t used = 0;
    ShapeIndex index;
    StretchScratch scratch;
    StretchMap current;  // the map last given out
};

// The first slot to probe for a shape key in a table of mask + 1 slots (a power of two).
inline size_t ShapeHome(uint64_t key, size_t mask) {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}
