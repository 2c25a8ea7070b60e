#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "output/PieceDeflate.h"

struct libdeflate_compressor;

// An 8-bit RGB, non-interlaced PNG written onto an open file descriptor as groups of rows
// come. The rows of a group are cut into pieces, which several threads filter and compress
// at once (see PieceDeflater); the pieces follow one another in one deflate stream, with
// their checksums combined. A piece starts without the bytes of the piece before, which
// costs little: matches reach back 32 KiB at most, about one row of a large image.
class PngStream {
public:
    // Writes the signature and header of a width x height image (both 1..2^31 - 1).
    bool Start(int fd, int width, int height, int threads);
    // The next `count` rows, `pitch` bytes apart.
    bool Rows(const uint8_t* rgb, size_t pitch, int count);
    // After the last row: ends the stream and the file.
    bool Finish();

    // A whole small image at once (a web map tile), deflated by libdeflate at its fastest
    // level: it finds the matches the row encoder leaves out, which on tiles of averaged
    // zooms makes files a third smaller, at twice the row encoder's time (still half of
    // zlib's).
    bool WriteImage(int fd, const uint8_t* rgb, size_t pitch, int width, int height);

private:
    struct Piece {
        const uint8_t* rows = nullptr;
        const uint8_t* above = nullptr;  // the row before the first; null above row 0
        int count = 0;
        uint32_t adler = 1;
        bool ok = true;
        PieceDeflater deflater;
    };
    // Signature and header.
    bool Begin(int fd, int width, int height);
    void Compress(Piece& piece, size_t pitch);
    void AddChunk(const char type[4], const uint8_t* data, size_t length);
    bool Write();

    int fd = -1;
    int width = 0;
    int height = 0;
    int rowsDone = 0;
    int threads = 1;
    uint32_t adler = 1;
    std::vector<uint8_t> lastRow;  // the previous group's last row
    std::vector<Piece> pieces;
    std::vector<uint8_t> pending;   // chunks not written yet
    std::vector<uint8_t> filtered;  // WriteImage's rows, filtered
    std::vector<uint8_t> deflated;
    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor{nullptr,
                                                                                        nullptr};
};
