#pragma once

#include "base/BufferEntry.h"

// The slot buffer of the interactive design, kept for its tests: the program holds its
// images in the bounded caches and the image store instead. A fixed number of slots, each
// owning one BufferEntry or empty. Misuse (no slots made, an index out of range) is
// reported as a warning and otherwise ignored.
class Buffer {
public:
    Buffer() = default;
    virtual ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // Makes count empty slots, destroying whatever was held before. Always 0.
    virtual int Create(int count);
    // Destroys every entry and the slots themselves.
    virtual void Free();
    // Destroys every entry; the slots stay.
    virtual void Flush();
    // Stores entry (may be null) at index, destroying the entry held there. When refused,
    // entry stays with the caller.
    virtual void Add(int index, BufferEntry* entry);
    // Destroys the entry at index and empties the slot.
    virtual void Delete(int index);

    // The entry at index, still owned by the buffer; null when empty or out of range.
    BufferEntry* Get(int index) const;
    int GetSize() const { return size; }

private:
    void FlushEntries();

    BufferEntry** entries = nullptr;
    int size = 0;
};
