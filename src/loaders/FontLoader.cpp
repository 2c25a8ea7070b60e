/*
 * Decodes a file of bitmap fonts into a map in one forward pass, begun by the constructor. load()
 * keeps a running byte offset that ReadFont and ReadChar advance, so each record is found only by
 * reading the one before it. A font enters the map once all its characters are decoded, and
 * getFont() hands out pointers into that map.
 */
#include "loaders/FontLoader.h"

#include "base/Debug.h"
#include "loaders/ByteReader.h"
#include "loaders/HueLoader.h"
#include "loaders/MulFile.h"

cFontLoader* pFontLoader = nullptr;

namespace {
// Font numbers are 16-bit; fonts past this many could only repeat numbers already taken.
const uint32_t kMaxFonts = 0x10000;

// Reads one character record at offset, advancing it; false when the file ends inside it.
bool ReadChar(MulFile& file, uint64_t& offset, stFontChar& ch) {
    uint8_t head[3];
    if (!file.Contains(static_cast<int64_t>(offset), 3)) {
        return false;
    }
    file.ReadAt(offset, head, 3);
    offset += 3;
    ch.width = head[0];
    ch.height = head[1];
    ch.extra = head[2];
    size_t count = static_cast<size_t>(ch.width) * ch.height;
    std::vector<uint8_t> raw = file.ReadRecord(static_cast<int64_t>(offset), count * 2);
    // Comparing sizes instead of testing for an empty result lets a character of zero width or
    // height, which has no pixel bytes, pass.
    if (raw.size() != count * 2) {
        return false;
    }
    offset += count * 2;
    ch.levels.assign(count, 0);
    ch.pixels.assign(count, 0);
    ByteReader r(raw.data(), raw.size());
    for (size_t p = 0; p < count; ++p) {
        uint16_t c = r.u16le();
        if (c != 0) {
            ch.pixels[p] = ConvertHueColor(c);
            // Colour 0x7C00 gives level 31, while pure blue 0x001F gives level 0 yet an opaque
            // pixel, so level 0 does not imply transparency.
            ch.levels[p] = (c >> 10) & 31;
        }
    }
    return true;
}

bool ReadFont(MulFile& file, uint64_t& offset, stFont& font) {
    font.maxHeight = 0;
    for (stFontChar& ch : font.chars) {
        if (!ReadChar(file, offset, ch)) {
            return false;
        }
        if (ch.height > font.maxHeight) {
            font.maxHeight = ch.height;
        }
    }
    return true;
}
}  // namespace

cFontLoader::cFontLoader(std::string fileName) {
    load(fileName);
}

bool cFontLoader::load(std::string fileName) {
    MulFile file;
    if (!file.Open(fileName)) {
        std::string message = "Couldn't open " + fileName + " in cFontLoader::load();";
        VLOG_REASON(message.c_str(), LEVEL_ERROR, file.OpenError());
        return false;
    }
    uint64_t offset = 0;
    for (uint32_t n = 0; n < kMaxFonts && offset < file.Size(); ++n) {
        uint8_t header = 0;
        file.ReadAt(offset++, &header, 1);
        if (header != 1) {
            break;
        }
        // A font the file ends inside is dropped with everything decoded for it.
        stFont font;
        if (!ReadFont(file, offset, font)) {
            break;
        }
        fonts.emplace(static_cast<uint16_t>(n), std::move(font));
    }
    // False is kept for a file that cannot be opened; one that stops early still counts as loaded,
    // with the fonts before that point.
    return true;
}

const stFont* cFontLoader::getFont(unsigned short id) const {
    auto it = fonts.find(id);
    return it == fonts.end() ? nullptr : &it->second;
}
