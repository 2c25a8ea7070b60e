/*
 * Flattens a sparse table of colours into an array of 16-bit entries, low byte first.
 */
#include "writer/RadarColWriter.h"

#include <algorithm>

#include "writer/ByteWriter.h"

namespace writer {

std::vector<uint8_t> RadarColWriter::Bytes(uint32_t minEntries) const {
    uint32_t count = minEntries;
    if (!entries.empty()) {
        // The map is sorted, so its last key is the highest index: entry 3 alone gives a count of
        // 4 and 8 bytes.
        count = std::max(count, entries.rbegin()->first + 1);
    }
    std::vector<uint8_t> bytes(2 * static_cast<size_t>(count), 0);
    for (const auto& [index, color] : entries) {
        bytes[2 * static_cast<size_t>(index)] = static_cast<uint8_t>(color);
        bytes[2 * static_cast<size_t>(index) + 1] = static_cast<uint8_t>(color >> 8);
    }
    return bytes;
}

void RadarColWriter::Write(const std::string& path, uint32_t minEntries) const {
    WriteFile(path, Bytes(minEntries));
}

}  // namespace writer
