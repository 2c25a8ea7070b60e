#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace writer {

// Builds tiledata.mul: a land part of 512 groups (left zero) and the static part, groups
// of a 4-byte header and 32 static entries of 37 bytes.
class TileDataWriter {
public:
    using Entry = std::array<uint8_t, 37>;

    // Static tile `index`: flags at offset 0, height at 16, name (up to 20 bytes) at 17.
    void SetStatic(uint32_t index, uint32_t flags, uint8_t height, const std::string& name = "");
    void SetStaticRaw(uint32_t index, const Entry& entry);

    // Writes whole groups up to the highest entry set, and at least `minStatics` entries
    // (0xC000 gives the full 2252800-byte file). Unset entries are zero.
    void Write(const std::string& path, uint32_t minStatics = 0) const;

    static uint64_t StaticOffset(uint32_t index) {
        return 428036ull + (index >> 5) * 1188ull + (index & 31) * 37ull;
    }

private:
    std::map<uint32_t, Entry> statics;
};

}  // namespace writer
