#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writer/ByteWriter.h"

namespace writer {

// One run: palette indices for consecutive pixels going right. Its first pixel lies at
// column centerx + x and row centery + y + height of the frame.
struct AnimRun {
    int x;  // signed 10-bit
    int y;  // signed 10-bit
    std::vector<uint8_t> indices;
};

struct AnimFrame {
    int16_t centerx = 0;
    int16_t centery = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<AnimRun> runs;
};

// An animation record: 256 palette colours (5-5-5) and its frames.
struct Animation {
    uint16_t palette[256] = {};
    std::vector<AnimFrame> frames;
};

// The 32-bit run header: x offset in bits 22..31, y offset in 12..21, length in 0..11.
uint32_t RunHeader(int x, int y, uint32_t length);
const uint32_t kAnimEndOfRuns = 0x7FFF7FFF;

// A frame from width * height palette indices given row by row; index 0 is left out
// (transparent) and every other stretch of a row becomes one run.
AnimFrame AnimFrameFromIndices(int16_t centerx, int16_t centery, uint16_t width, uint16_t height,
                               const std::vector<uint8_t>& indices);

// The frame's bytes: header, runs, end marker.
std::vector<uint8_t> AnimFrameBytes(const AnimFrame& frame);
// The record's bytes: palette, frame count, frame offsets (relative to the frame count),
// frames.
std::vector<uint8_t> AnimationBytes(const Animation& animation);

// anim.mul and anim.idx.
class AnimWriter {
public:
    void Add(uint32_t id, const Animation& animation);
    void Write(const std::string& mulPath, const std::string& idxPath,
               uint32_t minEntries = 0) const;

    // The underlying files, for entries written as they are (damaged-file tests).
    IndexedFileWriter files;
};

}  // namespace writer
