#pragma once

#include <cstdint>
#include <string>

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

// A data file and the index file of 12-byte entries that says where its records lie,
// opened together: both are open, or neither is.
class IndexedFile {
public:
    // Opens the data file, then the index; when one cannot be opened, neither stays open and
    // the result is false.
    bool Open(const std::string& dataPath, const std::string& indexPath);
    bool IsOpen() const { return data.IsOpen(); }
    // After an Open that failed: "Could not load <kind> file: <the path that failed>", and
    // the system's reason for that file (errno).
    std::string OpenFailure(const char* kind) const;
    int OpenError() const { return Failed().OpenError(); }
    // The index's entries: its size / 12, at most 0xFFFFFFFF.
    uint32_t Entries() const;
    // Entry `id` of the index, as ReadIndexEntry reads it.
    bool Entry(uint32_t id, MulIndexEntry& entry) { return ReadIndexEntry(index, id, entry); }

    MulFile data;
    MulFile index;

private:
    const MulFile& Failed() const { return data.OpenError() ? data : index; }
};
