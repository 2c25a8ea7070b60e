/*
 * Serialises bitmap fonts by appending each font's fixed-count character records, with no offset
 * table between them. FontFileBytes joins the output of FontBytes, and WriteFonts saves the
 * result.
 */
#include "writer/FontWriter.h"

#include <stdexcept>

#include "writer/ByteWriter.h"

namespace writer {

FontChar SolidChar(uint8_t width, uint8_t height, uint16_t color) {
    FontChar ch;
    ch.width = width;
    ch.height = height;
    ch.pixels.assign(static_cast<size_t>(width) * height, color);
    return ch;
}

std::vector<uint8_t> FontBytes(const Font& font) {
    ByteWriter w;
    w.u8(1);
    for (size_t i = 0; i < 224; ++i) {
        // A shorter list is padded with empty characters and entries past 224 are ignored, so the
        // record count stays fixed.
        FontChar ch = i < font.chars.size() ? font.chars[i] : FontChar();
        // The pixel count is not stored, so width times height must give it exactly.
        if (ch.pixels.size() != static_cast<size_t>(ch.width) * ch.height) {
            throw std::invalid_argument("font character " + std::to_string(i) +
                                        ": pixel count does not match its size");
        }
        w.u8(ch.width).u8(ch.height).u8(ch.extra);
        for (uint16_t p : ch.pixels) {
            w.u16(p);
        }
    }
    return w.bytes;
}

std::vector<uint8_t> FontFileBytes(const std::vector<Font>& fonts) {
    ByteWriter w;
    for (const Font& font : fonts) {
        w.raw(FontBytes(font));
    }
    return w.bytes;
}

void WriteFonts(const std::string& path, const std::vector<Font>& fonts) {
    WriteFile(path, FontFileBytes(fonts));
}

}  // namespace writer
