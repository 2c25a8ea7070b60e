/*
 * Finds entry `id` at byte id * 12 of an index file and decodes it, and opens an index together
 * with its data file.
 */
#include "loaders/MulIndex.h"

#include "loaders/ByteReader.h"

bool ReadIndexEntry(MulFile& index, uint32_t id, MulIndexEntry& entry) {
    entry = MulIndexEntry{-1, -1, 0};
    // Widened before multiplying: the largest id gives 51539607540, too big for 32 bits.
    int64_t offset = static_cast<int64_t>(id) * 12;
    if (!index.Contains(offset, 12)) {
        return false;
    }
    uint8_t raw[12];
    index.ReadAt(static_cast<uint64_t>(offset), raw, sizeof raw);
    ByteReader r(raw, sizeof raw);
    entry.lookup = r.i32le();
    entry.length = r.i32le();
    entry.extra = r.i32le();
    return true;
}

bool IndexedFile::Open(const std::string& dataPath, const std::string& indexPath) {
    if (data.Open(dataPath) && index.Open(indexPath)) {
        return true;
    }
    // Close keeps the path and error number, so OpenFailure and OpenError still work afterwards.
    data.Close();
    index.Close();
    return false;
}

std::string IndexedFile::OpenFailure(const char* kind) const {
    return std::string("Could not load ") + kind + " file: " + Failed().Path();
}

uint32_t IndexedFile::Entries() const {
    // A partial last entry is dropped: 30 bytes hold 2 entries.
    uint64_t entries = index.Size() / 12;
    return entries > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(entries);
}
