#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One character of a font, decoded twice: opaque 32-bit colours (0 stays transparent) and
// the 5-bit red level of each pixel. Both arrays hold width * height values in file order.
struct stFontChar {
    uint8_t width = 0;
    uint8_t height = 0;
    uint8_t extra = 0;
    std::vector<uint8_t> levels;
    std::vector<uint32_t> pixels;
};

enum { FONT_CHAR_COUNT = 224 };

struct stFont {
    uint8_t maxHeight = 0;
    stFontChar chars[FONT_CHAR_COUNT];
};

// fonts.mul: fonts one after the other, each a header byte 1 and 224 character records
// (width, height, a third byte, then width * height 16-bit pixels). A header byte other
// than 1 ends the file's fonts.
class cFontLoader {
public:
    explicit cFontLoader(std::string fileName);
    virtual ~cFontLoader() = default;

    bool load(std::string fileName);
    const stFont* getFont(unsigned short id) const;
    size_t GetCount() const { return fonts.size(); }

private:
    std::map<uint16_t, stFont> fonts;
};

extern cFontLoader* pFontLoader;
