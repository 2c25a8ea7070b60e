/*
 * Converts the hue loader's colours into 5-5-5 ramps once, and logs the first hue id met that has
 * no ramp.
 */
#include "loaders/StaticHues.h"

#include <string>

#include "base/Debug.h"
#include "loaders/HueLoader.h"

StaticHues::StaticHues(std::vector<Ramp> table) : ramps(std::move(table)) {}

namespace {
// The loader keeps each colour as 8-bit channels (v << 3); 0 stays 0, which is black.
uint16_t Packed555(uint32_t rgba) {
    const uint32_t red = (rgba & 0xFFu) >> 3;
    const uint32_t green = ((rgba >> 8) & 0xFFu) >> 3;
    const uint32_t blue = ((rgba >> 16) & 0xFFu) >> 3;
    // Red moves from the lowest byte to the top bits: 0x000008F8 has red 31, green 1 and blue 0,
    // giving 0x7C20.
    return static_cast<uint16_t>(red << 10 | green << 5 | blue);
}
}  // namespace

StaticHues StaticHues::FromLoader(cHueLoader& hues) {
    std::vector<Ramp> ramps(hues.GetCount());
    for (size_t k = 0; k < ramps.size(); ++k) {
        const stHue* hue = hues.getHue(static_cast<unsigned short>(k));
        // A null hue leaves its ramp all zero but keeps its place, so later ids still match their
        // ramps.
        for (size_t c = 0; hue && c < ramps[k].size(); ++c) {
            ramps[k][c] = Packed555(hue->colors[c]);
        }
    }
    return StaticHues(std::move(ramps));
}

void StaticHues::WarnPastTable(uint16_t id) const {
    // The exchange tests and sets in one step, so only one of several threads goes on to log.
    if (warned.exchange(true)) {
        return;
    }
    std::string message = "Hue " + std::to_string(id) + " of a static is past the end of " +
                          "hues.mul (" + std::to_string(ramps.size()) +
                          " hues); statics of such hues are drawn in their own colours";
    VLOG(message.c_str(), LEVEL_WARNING);
}
