/*
 * Turns hues into the bytes of a hue file. RampHue and ShadedHue each work out 32 ramp colours
 * from one 5-5-5 colour and copy the first and last of them into start and end. HueFileBytes then
 * lays hues out in groups of eight, with PutHue encoding each entry.
 */
#include "writer/HueWriter.h"

#include "writer/ByteWriter.h"

namespace writer {

namespace {
const size_t kNameBytes = 20;

void PutHue(ByteWriter& w, const Hue& hue) {
    for (uint16_t c : hue.colors) {
        w.u16(c);
    }
    w.u16(hue.start).u16(hue.end);
    std::string name = hue.name.substr(0, kNameBytes);
    // The cut above keeps this subtraction from wrapping below zero.
    w.raw(name.data(), name.size()).zeros(kNameBytes - name.size());
}
}  // namespace

Hue RampHue(uint16_t color, const std::string& name) {
    Hue hue;
    int r = (color >> 10) & 31, g = (color >> 5) & 31, b = color & 31;
    for (int i = 0; i < 32; ++i) {
        // Multiplying before dividing keeps the steps fine: a channel of 10 gives 10 * 16 / 31 = 5
        // at step 16.
        hue.colors[i] =
            static_cast<uint16_t>(((r * i / 31) << 10) | ((g * i / 31) << 5) | (b * i / 31));
    }
    hue.start = hue.colors[0];
    hue.end = hue.colors[31];
    hue.name = name;
    return hue;
}

Hue ShadedHue(uint16_t color, const std::string& name) {
    Hue hue;
    const int channels[3] = {(color >> 10) & 31, (color >> 5) & 31, color & 31};
    for (int i = 0; i < 32; ++i) {
        uint16_t c = 0;
        for (int k = 0; k < 3; ++k) {
            // With v = 26 the shade is 4 at step 0, 26 at step 22 and 26 + 5 * 9 / 18 = 28 at step
            // 31.
            const int v = channels[k];
            // Dark to the colour, then towards white by up to a half.
            const int shade = i <= 22 ? v * (4 + i) / 26 : v + (31 - v) * (i - 22) / 18;
            c = static_cast<uint16_t>(c << 5 | shade);
        }
        hue.colors[i] = c;
    }
    hue.start = hue.colors[0];
    hue.end = hue.colors[31];
    hue.name = name;
    return hue;
}

std::vector<uint8_t> HueFileBytes(const std::vector<Hue>& hues, uint32_t groupHeader) {
    ByteWriter w;
    for (size_t first = 0; first < hues.size(); first += 8) {
        w.u32(groupHeader);
        // Nine hues give two groups, the second with seven empty entries.
        for (size_t e = first; e < first + 8; ++e) {
            PutHue(w, e < hues.size() ? hues[e] : Hue());
        }
    }
    return w.bytes;
}

void WriteHues(const std::string& path, const std::vector<Hue>& hues) {
    WriteFile(path, HueFileBytes(hues));
}

}  // namespace writer
