#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct isal_zstream;

// Deflates a piece of a PNG image, a run of rows, with ISA-L (Intel's streaming deflate,
// its fastest level that finds matches). The rows are filtered "up" (less the row above;
// on rendered terrain trying "sub" and "paeth" as well gains under 1 %) a few at a time
// into a buffer of its own and streamed through one raw deflate stream per piece, which
// ends with a sync flush: the output never ends the stream, always ends on a byte boundary
// and never refers to the bytes before the piece, so that pieces compressed apart, even at
// once on several threads, follow one another in one stream.
class PieceDeflater {
public:
    PieceDeflater();
    ~PieceDeflater();
    PieceDeflater(PieceDeflater&&) noexcept;
    PieceDeflater& operator=(PieceDeflater&&) noexcept;

    // Compresses `count` rows of `rowBytes` bytes (RGB, 3 bytes a pixel), `pitch` apart.
    // `above` is the row before the first, null for the top row. Appends to the output;
    // returns the Adler-32 of the filtered bytes (filter byte first in each row), which
    // number count x (rowBytes + 1). Throws std::bad_alloc, and std::runtime_error when
    // the library fails.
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
        // Room for at least `more` bytes after the first `size`.
        void Reserve(size_t more);
    };

    // Streams `length` filtered bytes; `last`: the piece's end, flushed.
    void Deflate(const uint8_t* data, size_t length, bool last);

    std::unique_ptr<isal_zstream> stream;
    Buffer levelBuffer;  // the library's working memory for its level
    Buffer filtered;     // a few filtered rows
    Buffer out;
};

// A PNG row filtered "up": the filter byte, then the row less the row above (`above` null:
// the row itself, as at the top of an image). Writes rowBytes + 1 bytes.
void FilterUp(const uint8_t* row, const uint8_t* above, size_t rowBytes, uint8_t* to);
