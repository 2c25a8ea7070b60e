#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class cHueLoader;

// The hues statics are drawn in (HUES 1). A statics record names its hue in a 16-bit field:
// 0 for none, else bit 15 asks for a partial hue and the rest is the hue id, which names
// hues.mul entry id - 1. Recolouring a 5-5-5 pixel takes the colour of the hue's ramp
// that the pixel's red channel numbers; a partial hue (bit 15, or the static tile's tile
// data flag 0x00040000) recolours grey pixels only (the three channels equal).
class StaticHues {
public:
    // A hue's 32 ramp colours, 5-5-5 without bit 15 (0 is black).
    using Ramp = std::array<uint16_t, 32>;

    static constexpr uint16_t kPartial = 0x8000;
    static constexpr uint32_t kPartialTileFlag = 0x00040000;

    // Ramp k is the hue of id k + 1.
    explicit StaticHues(std::vector<Ramp> ramps);
    // Every entry of the hues file, in order.
    static StaticHues FromLoader(cHueLoader& hues);
    StaticHues(StaticHues&& other) noexcept : ramps(std::move(other.ramps)) {}
    StaticHues(const StaticHues&) = delete;
    StaticHues& operator=(const StaticHues&) = delete;

    // The hue a static of record hue `field` and tile flags `tileFlags` is drawn in: 0 for
    // none, else the hue id with kPartial set for a partial hue. An id past the table is
    // drawn unhued: 0, and the first such id met is named in one warning.
    uint16_t Resolve(uint16_t field, uint32_t tileFlags) const {
        const uint16_t id = field & 0x7FFF;
        if (id == 0) {
            return 0;
        }
        if (id > ramps.size()) {
            WarnPastTable(id);
            return 0;
        }
        const bool partial = (field & kPartial) || (tileFlags & kPartialTileFlag);
        return static_cast<uint16_t>(id | (partial ? kPartial : 0));
    }
    // The ramp of a resolved hue (not 0).
    const Ramp& RampOf(uint16_t hue) const { return ramps[(hue & 0x7FFFu) - 1]; }
    size_t Count() const { return ramps.size(); }

    // Pixel `p` (5-5-5; bit 15 is kept) recoloured by `ramp`: its red channel's ramp
    // colour; with `partial`, only when p is grey.
    static uint16_t Recolour(uint16_t p, const Ramp& ramp, bool partial) {
        const unsigned red = (p >> 10) & 31u;
        if (partial && (red != ((p >> 5) & 31u) || red != (p & 31u))) {
            return p;
        }
        return static_cast<uint16_t>((p & 0x8000u) | ramp[red]);
    }

private:
    void WarnPastTable(uint16_t id) const;

    std::vector<Ramp> ramps;
    mutable std::atomic<bool> warned{false};
};
