#pragma once

#include <cstdint>
#include <vector>

#include "output/ImageSink.h"

// A sink that keeps the rows handed over in order, one after the other, as one image.
class RowsKept : public ImageSink {
public:
    RowsKept() : ImageSink("rows") {}
    bool Begin(int, int) override { return true; }
    bool Rows(const uint8_t* rgb, size_t pitch, int count, bool) override {
        for (int r = 0; r < count; ++r) {
            kept.insert(kept.end(), rgb + r * pitch, rgb + r * pitch + pitch);
        }
        return true;
    }
    bool Finish() override { return true; }
    bool Abort() override { return false; }

    std::vector<uint8_t> kept;
};
