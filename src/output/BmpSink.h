#pragma once

#include <vector>

#include "output/BitmapOutput.h"
#include "output/ImageSink.h"

// The uncompressed 24-bit BMP: header and zero-filled pixel area first, then the rows of each
// group reversed to blue, green, red, a few at a time, and written with positioned writes at
// their places in the bottom-up file. Black rows need no writing: the file holds zeros already.
class BmpSink : public ImageSink {
public:
    explicit BmpSink(const std::string& target) : ImageSink(target) {}

    bool Begin(int width, int height) override;
    bool Rows(const uint8_t* rgb, size_t pitch, int count, bool black) override;
    // Positioned writes need no order: the drawing threads write their rows themselves.
    bool TakesRowsInAnyOrder() const override { return true; }
    bool RowsAt(int first, const uint8_t* rgb, size_t pitch, int count, bool black,
                std::vector<uint8_t>* buffer) override;
    bool Finish() override;
    bool Abort() override;

private:
    BitmapFile file;
    PassGeometry g;
    int nextRow = 0;
    bool begun = false;
    std::vector<uint8_t> rows;  // the buffer of Rows
    int bufferRows = 1;         // rows turned around at a time
};
