/*
 * Owns map blocks in an ordered map, bx in the high half of the key and by in the low. Additions
 * pass through Insert and single removals through Erase, which keep the running object total in
 * step with the map; Clear resets both at once.
 */
#include "renderer/world/MapBuffer.h"

#include "base/Debug.h"
#include "renderer/world/MapBlock.h"

cMapbuffer* pMapbuffer = nullptr;

cMapbuffer::~cMapbuffer() {
    Clear();
}

void cMapbuffer::Clear() {
    for (auto& entry : blocks) {
        delete entry.second.block;
    }
    blocks.clear();
    objects = 0;
}

bool cMapbuffer::Insert(uint32_t key, cMapblock* block) {
    // Noted once and subtracted unchanged by Erase, so the total stays right even if the block
    // gains or loses objects while buffered.
    size_t held = block->Objects().size();
    bool added = blocks.emplace(key, Entry{block, held}).second;
    objects += added ? held : 0;
    return added;
}

void cMapbuffer::Erase(std::map<uint32_t, Entry>::iterator it) {
    objects -= it->second.objects;
    delete it->second.block;
    blocks.erase(it);
}

cMapblock* cMapbuffer::Get(int bx, int by) const {
    if (!ValidBlock(bx, by)) {
        return nullptr;
    }
    auto it = blocks.find(Key(bx, by));
    return it == blocks.end() ? nullptr : it->second.block;
}

bool cMapbuffer::Add(cMapblock* block) {
    if (!block) {
        VLOG("NULL block in Mapbuffer::Add(Mapblock *)", LEVEL_CRITICAL);
        return false;
    }
    if (!ValidBlock(block->GetBlockX(), block->GetBlockY())) {
        return false;
    }
    return Insert(Key(block->GetBlockX(), block->GetBlockY()), block);
}

cMapblock* cMapbuffer::CreateBlock(int bx, int by, TextureBuffer* images) {
    if (!ValidBlock(bx, by)) {
        return nullptr;
    }
    if (cMapblock* found = Get(bx, by)) {
        return found;
    }
    cMapblock* block = new cMapblock();
    // A block whose Generate returned 0 is stored as well, so later requests find it above and do
    // not try again.
    block->Generate(bx, by, images, landTextures);
    // Stored under the requested coordinates: a block that could not be generated keeps
    // coordinates (0, 0) and would otherwise be stored under the wrong key, or not at all.
    Insert(Key(bx, by), block);
    return block;
}

bool cMapbuffer::Keep(int bx, int by, cMapblock* block) {
    return block && ValidBlock(bx, by) && Insert(Key(bx, by), block);
}

void cMapbuffer::FreeBuffer(int bx, int by, int range) {
    for (auto it = blocks.begin(); it != blocks.end(); ++it) {
        int x = static_cast<int>(it->first >> 16);
        int y = static_cast<int>(it->first & 0xFFFF);
        bool inside = bx - range <= x && x <= bx + range && by - range <= y && y <= by + range;
        // Keys rise by bx, then by, so the lowest one outside goes: with bx 10 and range 2,
        // columns 8 to 12 may stay. Erase invalidates the iterator, hence the immediate return.
        if (!inside) {
            Erase(it);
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
        Erase(it);
    }
}
