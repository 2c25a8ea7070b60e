#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace writer {

// One character: width * height 16-bit 5-5-5 pixels row by row (0 is transparent).
struct FontChar {
    uint8_t width = 0;
    uint8_t height = 0;
    uint8_t extra = 0;
    std::vector<uint16_t> pixels;
};

// A font of 224 characters; characters not given are written 0 x 0.
struct Font {
    std::vector<FontChar> chars = std::vector<FontChar>(224);
};

// A character of the given size filled with one colour.
FontChar SolidChar(uint8_t width, uint8_t height, uint16_t color);

// One font's bytes: the header byte 1 and its 224 character records. Throws
// std::invalid_argument when a character's pixel count does not match its size.
std::vector<uint8_t> FontBytes(const Font& font);
// fonts.mul bytes: the fonts one after the other.
std::vector<uint8_t> FontFileBytes(const std::vector<Font>& fonts);
void WriteFonts(const std::string& path, const std::vector<Font>& fonts);

}  // namespace writer
