#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// A fast deflate encoder made for PNG rows. Each row is filtered "up" (less the row above;
// on rendered terrain trying "sub" and "paeth" as well gains under 1 %), and the filtered
// bytes are coded with a Huffman code of their own per block of rows; the only matches are
// runs of zero bytes (distance 1), which is what black borders, flat colour and repeated
// rows become once filtered. It trades some size against zlib for several times its speed.
//
// The output is a run of deflate blocks that never ends the stream and always ends on a
// byte boundary (an empty stored block), so that runs compressed apart, even at once on
// several threads, follow one another in one stream. A run never refers to the bytes
// before it.
class RowDeflater {
public:
    // Compresses `count` rows of `rowBytes` bytes (RGB, 3 bytes a pixel), `pitch` apart.
    // `above` is the row before the first, null for the top row. Appends to the output;
    // returns the Adler-32 of the filtered bytes (filter byte first in each row), which
    // number count x (rowBytes + 1). Throws std::bad_alloc.
    uint32_t Compress(const uint8_t* rows, size_t pitch, int count, const uint8_t* above,
                      size_t rowBytes);

    const uint8_t* Data() const { return out.bytes.get(); }
    size_t Size() const { return out.size; }
    void Clear() { out.size = 0; }

private:
    // Grows without clearing what it gains.
    struct Buffer {
        std::unique_ptr<uint8_t[]> bytes;
        size_t size = 0;
        size_t capacity = 0;
        // Room for `more` bytes after the first `size`.
        uint8_t* Room(size_t more);
    };

    void WriteBlock(const uint8_t* data, size_t length);
    void WriteStored(const uint8_t* data, size_t length);

    Buffer filtered;  // one block of filtered rows
    Buffer out;
    uint64_t heldBits = 0;  // the last bits written, short of a byte
    int heldCount = 0;
};

// A PNG row filtered "up": the filter byte, then the row less the row above (`above` null:
// the row itself, as at the top of an image). Writes rowBytes + 1 bytes.
void FilterUp(const uint8_t* row, const uint8_t* above, size_t rowBytes, uint8_t* to);
