#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// An 8-bit RGB, non-interlaced PNG written onto an open file descriptor as groups of rows
// come, each group filtered and compressed by several threads at once: the group is cut
// into pieces, each piece a run of deflate blocks of its own (zlib level 1, every row
// filtered "up"), ended on a byte boundary so that the pieces follow one another in one
// stream, with their checksums combined. A piece starts without the window of the piece
// before, which costs a little size for a speed that grows with the cores.
class PngStream {
public:
    // Writes the signature and header of a width x height image (both 1..2^31 - 1).
    bool Start(int fd, int width, int height, int threads);
    // The next `count` rows, `pitch` bytes apart.
    bool Rows(const uint8_t* rgb, size_t pitch, int count);
    // After the last row: ends the stream and the file.
    bool Finish();

private:
    struct Piece {
        const uint8_t* rows = nullptr;
        const uint8_t* above = nullptr;  // the row before the first; null above row 0
        int count = 0;
        uint32_t adler = 1;
        size_t length = 0;  // filtered bytes
        bool ok = true;
        std::vector<uint8_t> deflated;
    };
    void Compress(Piece& piece, size_t pitch) const;
    bool WriteChunk(const char type[4], const uint8_t* data, size_t length);

    int fd = -1;
    int width = 0;
    int height = 0;
    int rowsDone = 0;
    int threads = 1;
    uint32_t adler = 1;
    std::vector<uint8_t> lastRow;  // the previous group's last row
    std::vector<Piece> pieces;
};
