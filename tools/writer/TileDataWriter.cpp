/*
 * Keeps land and static entries already encoded in the chosen layout and writes them at computed
 * offsets into a sparse file. FlagsSize, 4 or 8 bytes, accounts for the whole difference in entry
 * size, so both the setters and the offset methods build on it. Group headers and unset entries
 * are not written and stay holes.
 */
#include "writer/TileDataWriter.h"

#include <algorithm>

#include "writer/ByteWriter.h"

namespace writer {

namespace {

const uint64_t kGroupHeader = 4;
const uint64_t kLandGroups = 512;
const uint32_t kNewerStatics = 0x10000;

uint64_t GroupedOffset(uint32_t index, uint64_t entrySize) {
    // The upper bits pick the group, the low five the place in it. Classic land tile 33 is at 1 *
    // (4 + 32 * 26) + 4 + 1 * 26 = 866.
    return (index >> 5) * (kGroupHeader + 32 * entrySize) + kGroupHeader + (index & 31) * entrySize;
}

void PutName(std::vector<uint8_t>& entry, size_t at, const std::string& name) {
    // The entry must already have its full size, since this copies over existing bytes; a shorter
    // name keeps the zeros after it.
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 20), entry.begin() + at);
}

}  // namespace

std::vector<uint8_t> TileDataWriter::Flags(uint64_t flags) const {
    std::vector<uint8_t> bytes(FlagsSize());
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Lowest byte first; the classic layout drops flags above bit 31.
        bytes[i] = static_cast<uint8_t>(flags >> (8 * i));
    }
    return bytes;
}

void TileDataWriter::SetStatic(uint32_t index, uint64_t flags, uint8_t height,
                               const std::string& name) {
    std::vector<uint8_t> e = Flags(flags);
    e.resize(FlagsSize() + 33, 0);
    e[FlagsSize() + 12] = height;
    PutName(e, FlagsSize() + 13, name);
    statics[index] = e;
}

void TileDataWriter::SetStaticRaw(uint32_t index, const Entry& entry) {
    std::vector<uint8_t> e(entry.begin(), entry.begin() + 4);
    // In the newer layout this adds four zero bytes as the upper half of the flags; in the classic
    // one it changes nothing.
    e.resize(FlagsSize(), 0);
    e.insert(e.end(), entry.begin() + 4, entry.end());
    statics[index] = e;
}

void TileDataWriter::SetLand(uint32_t index, uint64_t flags, uint16_t textureId,
                             const std::string& name) {
    std::vector<uint8_t> e = Flags(flags);
    e.push_back(static_cast<uint8_t>(textureId & 0xFF));
    e.push_back(static_cast<uint8_t>(textureId >> 8));
    e.resize(FlagsSize() + 22, 0);
    PutName(e, FlagsSize() + 2, name);
    land[index] = e;
}

uint64_t TileDataWriter::LandOffsetIn(uint32_t index) const {
    return GroupedOffset(index, FlagsSize() + 22);
}

uint64_t TileDataWriter::LandPartSize() const {
    return kLandGroups * (kGroupHeader + 32 * (FlagsSize() + 22));
}

uint64_t TileDataWriter::StaticOffsetIn(uint32_t index) const {
    return LandPartSize() + GroupedOffset(index, FlagsSize() + 33);
}

void TileDataWriter::Write(const std::string& path, uint32_t minStatics) const {
    uint32_t entries = layout == Layout::Newer ? kNewerStatics : minStatics;
    if (!statics.empty()) {
        entries = std::max(entries, statics.rbegin()->first + 1);
    }
    // Rounds up to whole groups: 33 entries take 2.
    uint32_t groups = (entries + 31) / 32;
    SparseFile file(path);
    for (const auto& [index, entry] : land) {
        file.WriteAt(LandOffsetIn(index), entry.data(), entry.size());
    }
    for (const auto& [index, entry] : statics) {
        file.WriteAt(StaticOffsetIn(index), entry.data(), entry.size());
    }
    file.SetSize(LandPartSize() + groups * (kGroupHeader + 32 * (FlagsSize() + 33)));
}

}  // namespace writer
