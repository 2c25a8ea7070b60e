/*
 * Finds the mapping of a sloped cell in the thread's own arena first, then in the table a batch
 * run shares, and builds it when neither can give it. An index entry holds a byte offset into the
 * arena, so index and arena are reset together when either reaches its limit. However a map is
 * obtained, it goes out through the one `current` view, which the next Get overwrites.
 */
#include "renderer/world/StretchMapCache.h"

#include <algorithm>

namespace {

bool Fits16(int v) {
    return v >= -32768 && v <= 32767;
}

// The key of a shape the caches keep, or NO_KEY for one they do not (sizes past 16 bits, odd
// textures).
const uint64_t NO_KEY = ~0ull;
// Packs four 16-bit fields from the low end up: dTop, dBottom, dRight, size. The casts through
// uint16_t keep a negative value from filling the fields above it: 1, -1, 0 with size 64 gives
// 0x00400000FFFF0001. rowTexels needs no field, as a shape gets a key only when it equals size.
uint64_t ShapeKey(int dTop, int dBottom, int dRight, int size, int rowTexels) {
    const bool keyable = Fits16(dTop) && Fits16(dBottom) && Fits16(dRight) && size > 0 &&
                         size <= MAX_STRETCH_TEXTURE && rowTexels == size;
    return keyable ? (static_cast<uint64_t>(static_cast<uint16_t>(dTop)) |
                      static_cast<uint64_t>(static_cast<uint16_t>(dBottom)) << 16 |
                      static_cast<uint64_t>(static_cast<uint16_t>(dRight)) << 32 |
                      static_cast<uint64_t>(size) << 48)
                   : NO_KEY;
}

}  // namespace

size_t StretchMapCache::ShapeIndex::Home(uint64_t key) const {
    return ShapeHome(key, slots.size() - 1);
}

const StretchMapCache::Placed* StretchMapCache::ShapeIndex::Find(uint64_t key) const {
    // Without slots the mask would wrap to all ones and the probe would read past the vector.
    if (slots.empty()) {
        return nullptr;
    }
    // The probe ends because Insert keeps at least half of the slots EMPTY.
    for (size_t i = Home(key);; i = (i + 1) & (slots.size() - 1)) {
        if (slots[i].key == key) {
            return &slots[i].placed;
        }
        if (slots[i].key == EMPTY) {
            return nullptr;
        }
    }
}

void StretchMapCache::ShapeIndex::Insert(uint64_t key, const Placed& placed) {
    // Grows before more than half would be in use: with 8,192 slots the 4,097th shape doubles the
    // table.
    if (2 * (count + 1) > slots.size()) {
        // Room for 4,096 shapes at first, about what a drawing thread meets in an area
        // whose every cell is sloped.
        std::vector<Slot> old(std::max<size_t>(8192, 2 * slots.size()));
        old.swap(slots);
        // Each reinsertion below counts itself again, and probes anew because the mask has
        // changed. The larger table has room for them all, so these nested calls do not grow it.
        count = 0;
        for (const Slot& slot : old) {
            if (slot.key != EMPTY) {
                Insert(slot.key, slot.placed);
            }
        }
    }
    size_t i = Home(key);
    while (slots[i].key != EMPTY) {
        i = (i + 1) & (slots.size() - 1);
    }
    slots[i] = {key, placed};
    ++count;
}

void StretchMapCache::ShapeIndex::Clear() {
    std::fill(slots.begin(), slots.end(), Slot());
    count = 0;
}

bool StretchMapCache::GetShared(SharedStretchMaps& shared, uint64_t key, int dTop, int dBottom,
                                int dRight, int size, int rowTexels, int h, int off) {
    bool mine = false;
    SharedStretchMaps::Slot* slot = shared.Claim(key, &mine);
    Placed placed;
    if (!slot) {
        return false;
    }
    if (!mine) {
        if (!shared.Wait(slot, &placed)) {
            return false;
        }
    } else {
        try {
            StretchMapBuilder build(dTop, dBottom, dRight, size, rowTexels, h, off, scratch);
            size_t at = 0;
            // A claimed slot must end in Publish or Leave on each path, or threads in Wait would
            // never be released.
            if (!shared.Place(build.Bytes(), &at)) {
                shared.Leave(slot);
                return false;
            }
            placed = build.WriteAt(shared.arena.data(), at);
        } catch (...) {
            shared.Leave(slot);  // no thread may wait for it
            throw;
        }
        // Publishing comes after the map's bytes are written, since a waiting thread may read them
        // at once.
        shared.Publish(slot, placed);
    }
    ShowPlaced(shared.arena.data(), placed, &current);
    return true;
}

const StretchMap& StretchMapCache::Get(int dTop, int dBottom, int dRight, int size, int rowTexels,
                                       SharedStretchMaps* shared) {
    int off = 0;
    int h = CalcStretchHeight(dTop, dBottom, dRight, off);
    const uint64_t key = ShapeKey(dTop, dBottom, dRight, size, rowTexels);
    const bool keyable = key != NO_KEY;
    if (keyable) {
        if (const Placed* found = index.Find(key)) {
            ShowPlaced(arena.data(), *found, &current);
            return current;
        }
        // A map from the shared table is not entered in the own index, so the same shape asks the
        // shared table again next time.
        if (shared && GetShared(*shared, key, dTop, dBottom, dRight, size, rowTexels, h, off)) {
            return current;
        }
    }
    StretchMapBuilder build(dTop, dBottom, dRight, size, rowTexels, h, off, scratch);
    const size_t bytes = build.Bytes();
    if (!keyable || bytes > capacity) {
        // Odd shapes and maps larger than the arena live in the map's own storage.
        build.WriteOwn(&current);
        return current;
    }
    // used never exceeds capacity, so the subtraction cannot wrap. After the reset the map is sure
    // to fit, as larger ones were turned away above.
    if (capacity - used < bytes || index.Size() >= MAX_MAPS) {
        index.Clear();
        used = 0;
    }
    arena.Reserve(capacity);
    const Placed placed = build.WriteAt(arena.data(), used);
    used += bytes;
    index.Insert(key, placed);
    ShowPlaced(arena.data(), placed, &current);
    return current;
}

void StretchMapCache::Prefetch(int dTop, int dBottom, int dRight, int size, int rowTexels,
                               const SharedStretchMaps* shared) const {
    const uint64_t key = ShapeKey(dTop, dBottom, dRight, size, rowTexels);
    const Placed* placed = key != NO_KEY ? index.Find(key) : nullptr;
    const unsigned char* base = arena.data();
    StretchPlacement found;
    if (!placed && key != NO_KEY && shared && shared->Find(key, &found)) {
        placed = &found;
        base = shared->arena.data();
    }
    if (placed) {
        // The runs and the first texels, which the drawing reads first.
        for (size_t line = 0; line < 4; ++line) {
            // Four lines of 64 bytes cover the first 256 bytes. A prefetch is only a hint and does
            // not fault, so a shorter map needs no check.
            __builtin_prefetch(base + placed->at + 64 * line);
        }
    }
}
