/*
 * Keeps map blocks by block coordinates and owns them: a stored block is deleted when it is
 * removed, evicted or cleared. Each has one key, with x above the low 16 bits and y in them, and
 * coordinates that fail ValidBlock are turned away before a key is made.
 */
#include "renderer/MapBuffer.h"

#include "Debug.h"
#include "renderer/MapBlock.h"

// Each thread has its own pointer, null until that thread sets it.
thread_local cMapbuffer* pMapbuffer = nullptr;

cMapbuffer::~cMapbuffer() {
    Clear();
}

void cMapbuffer::Clear() {
    for (auto& entry : blocks) {
        delete entry.second;
    }
    blocks.clear();
}

cMapblock* cMapbuffer::Get(int bx, int by) const {
    if (!ValidBlock(bx, by)) {
        return nullptr;
    }
    auto it = blocks.find(Key(bx, by));
    return it == blocks.end() ? nullptr : it->second;
}

bool cMapbuffer::Add(cMapblock* block) {
    if (!block) {
        VLOG("NULL block in Mapbuffer::Add(Mapblock *)", LEVEL_CRITICAL);
        return false;
    }
    if (!ValidBlock(block->GetBlockX(), block->GetBlockY())) {
        return false;
    }
    // An occupied key keeps its block: the result is then false and the new block stays with the
    // caller.
    return blocks.emplace(Key(block->GetBlockX(), block->GetBlockY()), block).second;
}

cMapblock* cMapbuffer::CreateBlock(int bx, int by) {
    if (!ValidBlock(bx, by)) {
        return nullptr;
    }
    if (cMapblock* found = Get(bx, by)) {
        return found;
    }
    cMapblock* block = new cMapblock();
    block->Generate(bx, by);
    // Stored under the requested coordinates: a block that could not be generated keeps
    // coordinates (0, 0) and would otherwise be stored under the wrong key, or not at all.
    blocks.emplace(Key(bx, by), block);
    return block;
}

// Frees at most one block per call, the first found outside the square: range 2 around (10, 10)
// keeps 8 to 12 on both axes.
void cMapbuffer::FreeBuffer(int bx, int by, int range) {
    for (auto it = blocks.begin(); it != blocks.end(); ++it) {
        int x = static_cast<int>(it->first >> 16);
        int y = static_cast<int>(it->first & 0xFFFF);
        bool inside = bx - range <= x && x <= bx + range && by - range <= y && y <= by + range;
        if (!inside) {
            delete it->second;
            blocks.erase(it);
            return;
        }
    }
}

void cMapbuffer::Remove(int bx, int by) {
    if (!ValidBlock(bx, by)) {
        return;
    }
    auto it = blocks.find(Key(bx, by));
    if (it != blocks.end()) {
        delete it->second;
        blocks.erase(it);
    }
}
