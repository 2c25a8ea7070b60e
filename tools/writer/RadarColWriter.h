#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace writer {

// Builds radarcol.mul: 16-bit 5-5-5 colours, entry i for land tile i (0..0x3FFF) and entry
// 0x4000 + t for static tile t. Entries never set are 0 (black).
class RadarColWriter {
public:
    void SetLand(uint32_t id, uint16_t color) { entries[id] = color; }
    void SetStatic(uint32_t tile, uint16_t color) { entries[kStaticBase + tile] = color; }

    // The file's bytes: every entry up to the highest one set, and at least `minEntries`
    // (0x14000 covers every static tile; fewer make a short file).
    std::vector<uint8_t> Bytes(uint32_t minEntries = 0) const;
    void Write(const std::string& path, uint32_t minEntries = 0) const;

    static constexpr uint32_t kStaticBase = 0x4000;
    static constexpr uint32_t kAllEntries = 0x14000;

private:
    std::map<uint32_t, uint16_t> entries;
};

}  // namespace writer
