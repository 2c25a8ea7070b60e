#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>

#include "renderer/world/LandTextures.h"

class TextureBuffer;
class cMapblock;

// Keeps generated map blocks by their block coordinates until they are removed: the
// interactive view frees blocks far from its position (FreeBuffer), and a streaming batch
// run drops each block after the last pass it can touch (Remove, RemoveIf), so a block may
// be read from the data files and generated more than once in one run.
class cMapbuffer {
public:
    cMapbuffer() = default;
    ~cMapbuffer();
    cMapbuffer(const cMapbuffer&) = delete;
    cMapbuffer& operator=(const cMapbuffer&) = delete;

    void Clear();
    // Null for coordinates outside 0..65535 or when the block is not buffered.
    cMapblock* Get(int bx, int by) const;
    // Stores the block under its own coordinates; false (the block stays with the caller)
    // for a null block, coordinates outside 0..65535 or a key already present.
    bool Add(cMapblock* block);
    // The block of (bx, by), generated with `images` on first request; null outside
    // 0..65535.
    cMapblock* CreateBlock(int bx, int by, TextureBuffer* images);
    // Stores a block generated for (bx, by) elsewhere under those coordinates; false (the
    // block stays with the caller) outside 0..65535 or when a block is there already.
    bool Keep(int bx, int by, cMapblock* block);
    // The ground textures of the land tiles of blocks generated from now on.
    void SetLandTextures(const LandTextures& textures) { landTextures = textures; }
    const LandTextures& GetLandTextures() const { return landTextures; }
    // Deletes the block of (bx, by), if buffered.
    void Remove(int bx, int by);
    // Forgets at most one block outside the square window of `range` around (bx, by).
    void FreeBuffer(int bx, int by, int range);
    // Deletes every block for whose coordinates done(bx, by) is true.
    template <class Done>
    void RemoveIf(Done done) {
        for (auto it = blocks.begin(); it != blocks.end();) {
            auto next = std::next(it);
            if (done(static_cast<int>(it->first >> 16), static_cast<int>(it->first & 0xFFFF))) {
                Erase(it);
            }
            it = next;
        }
    }

    size_t Count() const { return blocks.size(); }
    // Drawable objects of the buffered blocks, as each block held when it was buffered.
    size_t ObjectCount() const { return objects; }

    static bool ValidBlock(int bx, int by) {
        return bx >= 0 && by >= 0 && bx < 65536 && by < 65536;
    }
    static uint32_t Key(int bx, int by) {
        return (static_cast<uint32_t>(bx) << 16) | static_cast<uint32_t>(by);
    }

private:
    struct Entry {
        cMapblock* block;
        size_t objects;
    };
    bool Insert(uint32_t key, cMapblock* block);
    void Erase(std::map<uint32_t, Entry>::iterator it);

    std::map<uint32_t, Entry> blocks;
    size_t objects = 0;
    LandTextures landTextures;
};

// The block buffer of the interactive view's drawing context (Game::LoadMuls), for the code
// of the interactive design that reaches it by this name. The batch run never reads it:
// each of its drawing threads has a context of its own.
extern cMapbuffer* pMapbuffer;
