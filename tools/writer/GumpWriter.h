#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writer/ByteWriter.h"
#include "writer/UopWriter.h"

namespace writer {

struct GumpRun {
    uint16_t color;  // 5-5-5, 0 is transparent
    uint16_t count;
};

// A gump as rows of runs. In a well-formed image each row's counts add up to the width;
// tests may break that on purpose.
struct GumpImage {
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<std::vector<GumpRun>> rows;
};

// Run-length codes width * height pixels given row by row.
GumpImage GumpFromPixels(uint16_t width, uint16_t height, const std::vector<uint16_t>& pixels);
// A gump of one colour.
GumpImage SolidGump(uint16_t width, uint16_t height, uint16_t color);

// The image bytes: a row table (offsets in 4-byte units from the image start), then runs.
std::vector<uint8_t> GumpBytes(const GumpImage& image);
// The index entry's extra: width in the high 16 bits, height in the low 16 bits.
inline int32_t GumpExtra(uint32_t width, uint32_t height) {
    return static_cast<int32_t>((width << 16) | (height & 0xFFFF));
}

// gumpart.mul and gumpidx.mul.
class GumpWriter {
public:
    void Add(uint32_t id, const GumpImage& image);
    void Write(const std::string& artPath, const std::string& idxPath,
               uint32_t minEntries = 0) const;
    // gumpartLegacyMUL.uop instead: entry "build/gumpartlegacymul/%08u.tga" of each gump
    // holds its i32 width and i32 height, then the image.
    void WriteContainer(const std::string& path, const UopLayout& layout = UopLayout()) const;

    // The underlying files, for entries written as they are (damaged-file tests).
    IndexedFileWriter files;
};

}  // namespace writer
