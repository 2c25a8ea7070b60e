#include "renderer/world/AnimBuffer.h"

AnimBuffer* pAnimBuffer = nullptr;

namespace {
const uint32_t kLimit = 500;
const uint16_t kSlots = 65500;
}  // namespace

AnimBuffer::AnimBuffer() {
    cache.setLimit(kLimit);
    cache.setCacheSize(kSlots);
    cache.setOwning(true);
}

// Ids 65500 to 65535 have no slot: an animation loaded for them could be neither kept
// nor released, so they are refused like any other id out of range.
cAnimation* AnimBuffer::GetAnimation(int id) {
    uint32_t slot = static_cast<uint32_t>(id);
    if (slot > 0xFFFF || slot >= cache.slotCount()) {
        return nullptr;
    }
    if (cAnimation* held = cache.find(slot)) {
        return held;
    }
    if (!pAnimLoader) {
        return nullptr;
    }
    cAnimation* animation = pAnimLoader->LoadAnimation(id);
    if (!animation) {
        animation = new cAnimation();
    }
    cache.addEntry(slot, animation);
    return animation;
}
