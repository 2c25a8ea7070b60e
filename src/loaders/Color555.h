#pragma once

#include <cstdint>

// The client files store 16-bit 5-5-5 colours: red in bits 10..14, green in 5..9, blue in
// 0..4; bit 15 carries no colour. Each channel becomes 8 bits by a shift left of 3.
// The result is opaque, with red in the lowest byte and alpha in the highest.
inline uint32_t Color555ToRgba(uint16_t c) {
    uint32_t red = ((c >> 10) & 31u) << 3;
    uint32_t green = ((c >> 5) & 31u) << 3;
    uint32_t blue = (c & 31u) << 3;
    return red | (green << 8) | (blue << 16) | 0xFF000000u;
}
