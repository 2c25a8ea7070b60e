#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "output/OutputFile.h"

// Geometry of the output image and of the 1024 x 1024 passes that cover it.
struct PassGeometry {
    int fullWidth = 0;         // W0: the whole area at full detail
    int fullHeight = 0;        // H0
    int detail = 0;            // number of 2 x 2 halvings
    int factor = 1;            // F = 2^detail
    int width = 0;             // Wd = W0 / F
    int height = 0;            // Hd = H0 / F
    uint64_t stride = 0;       // S: 3 x Wd rounded up to a multiple of 4
    uint64_t dataSize = 0;     // T = S x Hd
    int passSize = PASS_SIZE;  // full-detail pixels covered by a full pass, per axis
    int step = PASS_SIZE;      // output pixels covered by a full pass, per axis
    // Passes per row and per column. The last pass of a row or column is the part of the
    // image left over: narrower or shorter, or even empty (when the size is a multiple of
    // passSize), and it is drawn and counted all the same.
    int passColumnCount = 1;
    int passRowCount = 1;
};

// The pass rows a run draws: rows[i] != 0 draws pass row i; empty draws every row. Rows
// not drawn are not handed to the sink either.
struct PassRowSelection {
    std::vector<char> rows;

    bool Selects(int i) const {
        return rows.empty() || (i >= 0 && static_cast<size_t>(i) < rows.size() && rows[size_t(i)]);
    }
    // The pass rows of `g` selected, in order.
    std::vector<int> Of(const PassGeometry& g) const;
};

enum { BMP_HEADER_SIZE = 54 };

// detail must lie in 0..10; passSize a multiple of 2^detail. The isometric passes are
// drawn PASS_SIZE pixels a side (the renderer culls against it); the radar passes take any.
PassGeometry ComputeGeometry(int fullWidth, int fullHeight, int detail, int passSize = PASS_SIZE);

// Output columns of pass column j and output rows of pass row i.
int PassWidth(const PassGeometry& g, int j);
int PassHeight(const PassGeometry& g, int i);

// File offset of output row r of pass row i, starting at pass column j. Rows are stored
// bottom-up: image row 0 is the last row in the file.
uint64_t RowOffset(const PassGeometry& g, int i, int r, int j);

// Copies the pixels of pass (i, j), RGB rows `pitch` bytes apart, into the strip of its
// pass row: PassHeight(g, i) rows of 3 x Wd bytes, top to bottom, RGB.
void PutPassInStrip(const PassGeometry& g, int i, int j, const uint8_t* pixels, int pitch,
                    uint8_t* strip);

// Zeros the part of pass (i, j) in the strip of its pass row.
void ClearPassInStrip(const PassGeometry& g, int i, int j, uint8_t* strip);

// True when the whole file (header and pixels) fits the format's 32-bit size fields.
bool FitsBmp(const PassGeometry& g);

// The 54-byte header of an uncompressed 24-bit bottom-up BMP.
std::vector<uint8_t> MakeBmpHeader(const PassGeometry& g);

// One row of a 2 x 2 halving: `width` output pixels from the RGB rows above and below,
// each byte the average of its four source bytes rounded down.
void HalveRow(const uint8_t* top, const uint8_t* bottom, int width, uint8_t* out);

// Halves an RGB image `times` times with a 2 x 2 average rounded down. The source has
// rows `pitch` bytes apart; the result is packed (rows of 3 x width bytes).
std::vector<uint8_t> ReduceImage(const uint8_t* pixels, int pitch, int width, int height,
                                 int times);

// ReduceImage into `out`, with `scratch` between the halvings. Buffers kept from one
// image to the next of the same size are only resized, not cleared again: each halving
// writes all of its buffer.
void ReduceImageInto(const uint8_t* pixels, int pitch, int width, int height, int times,
                     std::vector<uint8_t>& out, std::vector<uint8_t>& scratch);

// Copies `count` RGB pixels into `out` as blue, green, red.
void RgbToBgr(const uint8_t* rgb, int count, uint8_t* out);

// The output file: positioned writes that report failure instead of running on silently,
// under a temporary name until Close gives the file its name (see OutputFile).
class BitmapFile {
public:
    bool Create(const std::string& path);
    // Header, then the pixel area as zeros: the file is sized without writing them where
    // the file allows it, otherwise the zeros are written in pieces of zeroChunk bytes
    // (std::bad_alloc when no such piece can be had).
    bool WriteHeaderAndZeros(const std::vector<uint8_t>& header, uint64_t dataSize,
                             size_t zeroChunk);
    bool WriteAt(uint64_t offset, const uint8_t* data, size_t length);
    // Closes the file and gives it its name.
    bool Close();
    // Closes the file and deletes it when it was written under a temporary name (not a
    // device or pipe); true when it was deleted.
    bool Discard();
    const std::string& Path() const { return path; }
    // The system's error number (errno) of a failed Create or Close.
    int Error() const { return file.Error(); }

private:
    OutputFile file;
    int fd = -1;
    std::string path;
};
