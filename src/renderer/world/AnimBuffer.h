#pragma once

#include "loaders/AnimLoader.h"
#include "renderer/world/Cache.h"

// Decoded animations by id, at most 501 at a time, oldest first out. A missing animation
// is kept as an empty one so that it is not read again.
class AnimBuffer {
public:
    AnimBuffer();
    virtual ~AnimBuffer() = default;
    AnimBuffer(const AnimBuffer&) = delete;
    AnimBuffer& operator=(const AnimBuffer&) = delete;

    // The cache keeps the animation; the pointer stays valid until the next call.
    cAnimation* GetAnimation(int id);

private:
    Cache<cAnimation> cache;
};

extern AnimBuffer* pAnimBuffer;
