#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Radar colours from radarcol.mul: 16-bit 5-5-5 colours (red in bits 10..14, green 5..9,
// blue 0..4; bit 15 carries no colour), entry i for land tile i (0..0x3FFF) and entry
// 0x4000 + t for static tile t (0..0xFFFF). The file is read whole at construction; an
// id whose entry lies past the end of the file (or a file that could not be read) is
// black.
class cRadarColLoader {
public:
    explicit cRadarColLoader(const std::string& path);

    bool IsOpen() const { return open; }
    uint16_t GetLandColor(unsigned int id) const { return id < kLandEntries ? Entry(id) : 0; }
    uint16_t GetStaticColor(unsigned int tile) const {
        return tile < kStaticEntries ? Entry(kLandEntries + tile) : 0;
    }

    static const unsigned int kLandEntries = 0x4000;
    static const unsigned int kStaticEntries = 0x10000;

private:
    uint16_t Entry(unsigned int index) const { return index < colors.size() ? colors[index] : 0; }

    std::vector<uint16_t> colors;  // the entries the file holds, at most all of them
    bool open = false;
};
