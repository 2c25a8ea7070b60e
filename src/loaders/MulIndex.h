#pragma once

#include <cstdint>

#include "loaders/MulFile.h"

// The 12-byte entry of every index file: where a record lies in its data file.
#pragma pack(push, 1)
struct MulIndexEntry {
    int32_t lookup;  // byte offset in the data file; -1 marks an empty entry
    int32_t length;  // bytes; -1 also marks an empty entry
    int32_t extra;   // meaning belongs to the reader (image size, texture size, ...)
};
#pragma pack(pop)
static_assert(sizeof(MulIndexEntry) == 12, "index entries are 12 bytes");

// Reads entry `id` of an index file. An entry that lies past the end of the file reads as
// empty (lookup and length -1) and the result is false.
bool ReadIndexEntry(MulFile& index, uint32_t id, MulIndexEntry& entry);

// True when the entry names a record that exists: not the empty markers.
inline bool IndexEntryPresent(const MulIndexEntry& e) {
    return e.lookup != -1 && e.length != -1;
}
