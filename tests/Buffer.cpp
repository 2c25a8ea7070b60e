/*
 * Keeps an array of owned entry pointers where null marks an empty slot; replacing, flushing and
 * destruction delete through it, so an entry must come from new and sit in one slot only.
 */
#include "Buffer.h"

#include "base/Debug.h"

Buffer::~Buffer() {
    if (entries) {
        FlushEntries();
        delete[] entries;
        entries = nullptr;
        size = 0;
    }
}

int Buffer::Create(int count) {
    if (entries) {
        Free();
    }
    // Create(-5) thus gives a non-null array of zero slots, and Add refuses each index as out of
    // range.
    if (count < 0) {
        count = 0;
    }
    size = count;
    entries = new BufferEntry*[count]();
    return 0;
}

void Buffer::Free() {
    if (!entries) {
        return;
    }
    Flush();
    delete[] entries;
    entries = nullptr;
    size = 0;
}

void Buffer::Flush() {
    FlushEntries();
}

void Buffer::FlushEntries() {
    if (!entries) {
        return;
    }
    for (int i = 0; i < size; ++i) {
        delete entries[i];
        // Without this, the next flush or Add would delete the same entry again.
        entries[i] = nullptr;
    }
}

void Buffer::Add(int index, BufferEntry* entry) {
    if (!entries) {
        VLOG("NULL buffer array in Buffer::Add(int, BufferEntry *)", LEVEL_WARNING);
        return;
    }
    if (index < 0 || index >= size) {
        VLOG("Wrong Index in Buffer::Add(int, BufferEntry *)", LEVEL_WARNING);
        return;
    }
    delete entries[index];
    entries[index] = entry;
}

void Buffer::Delete(int index) {
    // Storing null makes Add destroy the old entry.
    Add(index, nullptr);
}

BufferEntry* Buffer::Get(int index) const {
    if (!entries) {
        VLOG("NULL buffer array in Buffer::Get(int)", LEVEL_WARNING);
        return nullptr;
    }
    if (index < 0 || index >= size) {
        return nullptr;
    }
    return entries[index];
}
