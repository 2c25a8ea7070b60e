#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace writer {

// One hue as stored in hues.mul: 32 ramp colours, start and end colours (5-5-5) and a name
// of at most 20 bytes.
struct Hue {
    uint16_t colors[32] = {};
    uint16_t start = 0;
    uint16_t end = 0;
    std::string name;
};

// A hue whose ramp runs from black to `color` (5-5-5), named `name`.
Hue RampHue(uint16_t color, const std::string& name = "");
// A hue as the game's look: its ramp runs from a dark shade of `color` (5-5-5) to the
// colour itself at 22 and on to a pale tint of it at 31.
Hue ShadedHue(uint16_t color, const std::string& name = "");

// hues.mul bytes: groups of a 4-byte header and eight 88-byte entries. A last group that
// is not full is padded with empty hues.
std::vector<uint8_t> HueFileBytes(const std::vector<Hue>& hues, uint32_t groupHeader = 0);
void WriteHues(const std::string& path, const std::vector<Hue>& hues);

}  // namespace writer
