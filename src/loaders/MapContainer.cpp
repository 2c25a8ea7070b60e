/*
 * Turns block numbers into byte positions within container entries and copies out the cells found
 * there. Open builds one Part per entry number and sums the gapless run of blocks; ReadBlock uses
 * those parts to read stored entries directly and compressed ones through Inflated. Open must
 * finish before reads begin, because it rebuilds the parts without a lock.
 */
#include "loaders/MapContainer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
const uint64_t kBlockRecordSize = 196;  // 4-byte header, then 64 cells of 3 bytes
const uint64_t kBlockHeaderSize = 4;

std::string EntryName(int fileNumber, uint32_t entry) {
    char name[64];
    snprintf(name, sizeof name, "build/map%dlegacymul/%08u.dat", fileNumber, entry);
    return name;
}
}  // namespace

bool MapContainer::Open(const std::string& path, int fileNumber) {
    parts.clear();
    heldBlocks = 0;
    if (!file.Open(path)) {
        return false;
    }
    std::vector<const UopFile::Entry*> found(kMaxEntries);
    size_t used = 0;
    // `used` ends one past the last entry found, so a missing entry in the middle keeps its place:
    // finding 0 and 2 gives three parts, the second absent.
    for (uint32_t k = 0; k < kMaxEntries; ++k) {
        found[k] = file.Find(UopHash(EntryName(fileNumber, k)));
        used = found[k] ? k + 1 : used;
    }
    for (uint32_t k = 0; k < used; ++k) {
        Part& part = parts.emplace_back();
        part.name = EntryName(fileNumber, k);
        part.present = found[k] != nullptr;
        part.entry = found[k] ? *found[k] : UopFile::Entry();
    }
    bool gap = false;
    for (const Part& part : parts) {
        uint64_t blocks = part.present ? part.entry.size / kBlockRecordSize : 0;
        blocks = std::min<uint64_t>(blocks, kBlocksPerEntry);
        if (!gap) {
            heldBlocks += blocks;
        }
        // Set after the sum, so the first short entry still counts: entries of 4096, 100 and 4096
        // blocks give 4196.
        gap = gap || blocks < kBlocksPerEntry;
    }
    return true;
}

const std::vector<uint8_t>& MapContainer::Inflated(Part& part) {
    // A payload that does not inflate stays empty (its blocks read as zeros) and is
    // reported once.
    std::call_once(part.inflate, [&] { file.Read(part.entry, part.name, part.inflated); });
    return part.inflated;
}

void MapContainer::ReadBlock(uint32_t number, MulBlock* out) {
    size_t k = number / kBlocksPerEntry;
    // Block 4097 is record 1 of entry 1, its cells at 196 + 4 = 200.
    uint64_t at = (number % kBlocksPerEntry) * kBlockRecordSize + kBlockHeaderSize;
    Part* part = k < parts.size() ? &parts[k] : nullptr;
    uint64_t size = part && part->present ? part->entry.size : 0;
    // Comparing first keeps the unsigned `size - at` from wrapping.
    size_t length = at < size ? static_cast<size_t>(std::min<uint64_t>(size - at, sizeof *out)) : 0;
    if (length < sizeof *out) {
        memset(out, 0, sizeof *out);  // cells past the end of the entry
    }
    if (length == 0) {
        return;
    }
    if (!part->entry.zlib) {
        file.File().ReadAt(part->entry.offset + at, out, length);
        return;
    }
    const std::vector<uint8_t>& data = Inflated(*part);
    if (data.size() >= at + length) {
        memcpy(out, data.data() + at, length);
    } else {
        memset(out, 0, sizeof *out);
    }
}
