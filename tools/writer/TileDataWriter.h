#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace writer {

// Builds tiledata.mul: 512 land groups, then static groups; every group is a 4-byte header
// and 32 entries. Entries not set are zero.
// - Classic layout: land entries of 26 bytes (u32 flags, u16 texture id, 20-byte name),
//   static entries of 37 bytes (u32 flags, height at 16, name at 17).
// - Newer layout: land entries of 30 bytes (u64 flags, u16 texture id, name), static
//   entries of 41 bytes (u64 flags, then the fields of the 37-byte entry: height at 20,
//   name at 21); always written whole, 0x10000 statics (3188736 bytes), as the size is
//   what tells the layouts apart.
class TileDataWriter {
public:
    enum class Layout { Classic, Newer };
    using Entry = std::array<uint8_t, 37>;

    explicit TileDataWriter(Layout kind = Layout::Classic) : layout(kind) {}

    // Static tile `index`: flags, height and name (up to 20 bytes).
    void SetStatic(uint32_t index, uint64_t flags, uint8_t height, const std::string& name = "");
    // A classic 37-byte entry as given (newer layout: after 64-bit flags of its first 4 bytes).
    void SetStaticRaw(uint32_t index, const Entry& entry);
    // Land tile `index` (0..0x3FFF): flags, texture id and name.
    void SetLand(uint32_t index, uint64_t flags, uint16_t textureId, const std::string& name = "");

    // Writes whole groups up to the highest entry set, and at least `minStatics` entries
    // (0xC000 gives the full classic file of 2252800 bytes). The newer layout is always
    // written whole.
    void Write(const std::string& path, uint32_t minStatics = 0) const;

    // Byte offsets of static tile and land tile `index` in a file of this writer's layout.
    uint64_t StaticOffsetIn(uint32_t index) const;
    uint64_t LandOffsetIn(uint32_t index) const;

    // Byte offset of static tile `index` in a classic file.
    static uint64_t StaticOffset(uint32_t index) {
        return 428036ull + (index >> 5) * 1188ull + (index & 31) * 37ull;
    }

private:
    // Bytes of the flags field: 4 classic, 8 newer.
    size_t FlagsSize() const { return layout == Layout::Newer ? 8 : 4; }
    std::vector<uint8_t> Flags(uint64_t flags) const;
    uint64_t LandPartSize() const;

    Layout layout;
    std::map<uint32_t, std::vector<uint8_t>> statics;  // entries in the layout's form
    std::map<uint32_t, std::vector<uint8_t>> land;
};

}  // namespace writer
