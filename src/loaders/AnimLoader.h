#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "loaders/MulIndex.h"

// One frame: a 32-bit image (red in the highest byte, alpha in the lowest; 0 is
// transparent) and the point at which it is anchored. A frame that could not be decoded
// has no image.
struct sAnimationFrame {
    SDL_Surface* image = nullptr;
    int32_t centerx = 0;
    int32_t centery = 0;
};

// The frames of one animation in file order. Frame images count towards texture_mem.
class cAnimation {
public:
    cAnimation() = default;
    ~cAnimation();
    cAnimation(const cAnimation&) = delete;
    cAnimation& operator=(const cAnimation&) = delete;

    sAnimationFrame* AddFrame();
    sAnimationFrame* GetFrame(unsigned int index);
    unsigned int GetFrameCount() const { return static_cast<unsigned int>(frames.size()); }
    void ClearFrames();

private:
    std::vector<sAnimationFrame*> frames;
};

// Creature and equipment animations from anim.mul and anim.idx. Each request reads one
// index entry and one whole record and decodes it from memory.
class cAnimLoader {
public:
    cAnimLoader(std::string mulPath, std::string idxPath);
    virtual ~cAnimLoader() = default;
    cAnimLoader(const cAnimLoader&) = delete;
    cAnimLoader& operator=(const cAnimLoader&) = delete;

    // A new animation owned by the caller, or null when it does not exist or is damaged.
    virtual cAnimation* LoadAnimation(int id);

    uint32_t GetCount() const { return count; }

private:
    IndexedFile files;  // anim.mul and anim.idx
    uint32_t count = 0;
};

// The first animation of a body in anim.idx.
unsigned int getAnimationBase(unsigned int body);

extern cAnimLoader* pAnimLoader;
