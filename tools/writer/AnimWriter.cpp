/*
 * Encodes animation frames into records and hands them to an indexed file pair.
 * AnimFrameFromIndices cuts pixel rows into runs, AnimFrameBytes serialises them with RunHeader,
 * and AnimationBytes puts the palette and offset table before the frames. AnimWriter gathers such
 * records in memory until Write.
 */
#include "writer/AnimWriter.h"

#include <stdexcept>

namespace writer {

uint32_t RunHeader(int x, int y, uint32_t length) {
    if (x < -512 || x > 511 || y < -512 || y > 511 || length > 0xFFF) {
        throw std::invalid_argument("animation run does not fit its header");
    }
    // Masking keeps the low ten bits of the two's complement value, so x = -1 is stored as 0x3FF.
    // RunHeader(-1, 2, 5) gives 0xFFC02005.
    return ((static_cast<uint32_t>(x) & 0x3FF) << 22) | ((static_cast<uint32_t>(y) & 0x3FF) << 12) |
           length;
}

AnimFrame AnimFrameFromIndices(int16_t centerx, int16_t centery, uint16_t width, uint16_t height,
                               const std::vector<uint8_t>& indices) {
    if (indices.size() != static_cast<size_t>(width) * height) {
        throw std::invalid_argument("animation frame pixel count does not match its size");
    }
    AnimFrame frame{centerx, centery, width, height, {}};
    for (int row = 0; row < height; ++row) {
        const uint8_t* line = &indices[static_cast<size_t>(row) * width];
        for (int col = 0; col < width;) {
            if (line[col] == 0) {
                ++col;
                continue;
            }
            // Run positions are relative to the centre and the height. With centre (10, 20) and
            // height 30, a run starting at column 12, row 5 gets x = 2, y = -45.
            AnimRun run{col - centerx, row - centery - height, {}};
            // The length field has 12 bits, so a longer stretch continues in another run: 5000
            // pixels become 4095 and 905.
            while (col < width && line[col] != 0 && run.indices.size() < 0xFFF) {
                run.indices.push_back(line[col++]);
            }
            frame.runs.push_back(run);
        }
    }
    return frame;
}

std::vector<uint8_t> AnimFrameBytes(const AnimFrame& frame) {
    ByteWriter w;
    w.i16(frame.centerx).i16(frame.centery).u16(frame.width).u16(frame.height);
    for (const AnimRun& run : frame.runs) {
        w.u32(RunHeader(run.x, run.y, static_cast<uint32_t>(run.indices.size())));
        w.raw(run.indices);
    }
    w.u32(kAnimEndOfRuns);
    return w.bytes;
}

std::vector<uint8_t> AnimationBytes(const Animation& animation) {
    ByteWriter w;
    for (uint16_t c : animation.palette) {
        w.u16(c);
    }
    size_t countAt = w.size();
    w.u32(static_cast<uint32_t>(animation.frames.size()));
    w.zeros(4 * animation.frames.size());
    for (size_t i = 0; i < animation.frames.size(); ++i) {
        // The slot can be filled only now, when the frame's start is known. With two frames the
        // first offset is 4 + 2 * 4 = 12.
        w.patch32(countAt + 4 + 4 * i, static_cast<uint32_t>(w.size() - countAt));
        w.raw(AnimFrameBytes(animation.frames[i]));
    }
    return w.bytes;
}

void AnimWriter::Add(uint32_t id, const Animation& animation) {
    files.Add(id, AnimationBytes(animation));
}

void AnimWriter::Write(const std::string& mulPath, const std::string& idxPath,
                       uint32_t minEntries) const {
    files.Write(mulPath, idxPath, minEntries);
}

}  // namespace writer
