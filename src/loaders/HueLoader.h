#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "loaders/Color555.h"

// One hue: a ramp of 32 colours plus a start and an end colour, in the 32-bit format of
// ground textures (red lowest byte, alpha highest).
struct stHue {
    uint32_t colors[32];
    uint32_t startColor;
    uint32_t endColor;
};

// File colours are 5-5-5 (red in bits 10..14); 0 stays 0 (transparent), anything else
// becomes opaque with each channel shifted left by 3. Bit 15 carries no colour.
inline uint32_t ConvertHueColor(uint16_t c) {
    return c == 0 ? 0 : Color555ToRgba(c);
}

// hues.mul: groups of 708 bytes (a 4-byte header and eight 88-byte entries), read whole at
// construction. Entry e of group g is hue g * 8 + e.
class cHueLoader {
public:
    explicit cHueLoader(std::string fileName);
    virtual ~cHueLoader() = default;

    bool load(std::string fileName);
    stHue* getHue(unsigned short id);
    size_t GetCount() const { return hues.size(); }

private:
    std::map<uint16_t, stHue> hues;
};

extern cHueLoader* pHueLoader;
