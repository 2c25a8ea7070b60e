/*
 * Shares finished stretch maps between threads through a fixed, linearly probed hash table and one
 * arena, without locks. A thread given a new slot by Claim reserves space with Place and settles
 * the slot with Publish or Leave; others can Wait for that outcome, while Find returns at once.
 */
#include <algorithm>
#include <thread>

#include "renderer/world/StretchMapCache.h"

namespace {

size_t NextPowerOfTwo(size_t n) {
    size_t p = 1;
    while (p < n) {
        p <<= 1;
    }
    return p;
}

}  // namespace

// A power of two lets probing wrap with a mask: 100 shapes give 256 slots.
SharedStretchMaps::SharedStretchMaps(size_t arenaBytes, size_t shapes)
    : capacity(arenaBytes), slotCount(std::max<size_t>(2, NextPowerOfTwo(2 * shapes))) {
    arena.Reserve(std::max<size_t>(capacity, 1));
    slots.reset(new Slot[slotCount]);
}

bool SharedStretchMaps::Find(uint64_t key, StretchPlacement* placed) const {
    const uint64_t tag = key + 1;
    const size_t mask = slotCount - 1;
    for (size_t i = ShapeHome(key, mask), probes = 0; probes < slotCount;
         i = (i + 1) & mask, ++probes) {
        const Slot& slot = slots[i];
        const uint64_t seen = slot.tag.load(std::memory_order_acquire);
        // No method here clears a tag, so a free slot proves the key is not further along.
        if (seen == 0) {
            return false;
        }
        if (seen == tag) {
            if (slot.state.load(std::memory_order_acquire) != READY) {
                return false;
            }
            *placed = slot.placed;
            return true;
        }
    }
    return false;
}

SharedStretchMaps::Slot* SharedStretchMaps::Claim(uint64_t key, bool* mine) {
    const uint64_t tag = key + 1;  // keys stay below 2^60: never 0, never wrapping
    const size_t mask = slotCount - 1;
    for (size_t i = ShapeHome(key, mask), probes = 0; probes < slotCount;
         i = (i + 1) & mask, ++probes) {
        Slot& slot = slots[i];
        uint64_t seen = slot.tag.load(std::memory_order_acquire);
        if (seen == 0) {
            // Claims stop at about half the slots to keep probes short; racing threads may
            // overshoot slightly, as test and count are separate steps.
            if (2 * claimed.load(std::memory_order_relaxed) >= slotCount) {
                return nullptr;
            }
            if (slot.tag.compare_exchange_strong(seen, tag, std::memory_order_acq_rel)) {
                claimed.fetch_add(1, std::memory_order_relaxed);
                *mine = true;
                return &slot;
            }
            // Another thread claimed it meanwhile: `seen` is its shape.
        }
        if (seen == tag) {
            *mine = false;
            return &slot;
        }
    }
    return nullptr;
}

bool SharedStretchMaps::Place(size_t bytes, size_t* at) {
    *at = used.fetch_add(bytes, std::memory_order_relaxed);
    // A refused request still advances `used`: at 90 of 100, asking for 20 fails and leaves 110,
    // so later requests fail too. Testing the offset first keeps the subtraction from wrapping.
    return *at <= capacity && bytes <= capacity - *at;
}

void SharedStretchMaps::Publish(Slot* slot, const StretchPlacement& placed) {
    slot->placed = placed;
    // Release order lets a thread that acquires READY see the placement written above.
    slot->state.store(READY, std::memory_order_release);
}

void SharedStretchMaps::Leave(Slot* slot) {
    slot->state.store(LEFT, std::memory_order_release);
}

bool SharedStretchMaps::Wait(const Slot* slot, StretchPlacement* placed) const {
    uint32_t state;
    // Ends only once the claiming thread has called Publish or Leave.
    while ((state = slot->state.load(std::memory_order_acquire)) == BUILDING) {
        std::this_thread::yield();  // its map takes microseconds to build
    }
    if (state != READY) {
        return false;
    }
    *placed = slot->placed;
    return true;
}
