#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Small 16-bit images and painting helpers for the sample world's art.
namespace writer::world {

// A colour with channels 0..255 (values outside are clamped when packed).
struct Rgb {
    float r, g, b;
};

Rgb operator*(Rgb c, float k);
Rgb operator+(Rgb a, Rgb b);
Rgb Mix(Rgb a, Rgb b, float t);

// 5-5-5 colour of the client files: red in bits 10..14, green 5..9, blue 0..4.
uint16_t Pack555(Rgb c);

// The mean colour of the pixels that are not 0 (transparent), each 5-bit channel averaged
// and rounded; 0 when every pixel is 0. Bit 15 does not count.
uint16_t MeanColor(const std::vector<uint16_t>& pixels);

// Opaque black in a static image (a stored 0 is transparent in our images).
constexpr uint16_t kBlack = 0x8000;

// A 16-bit image; a pixel of 0 is transparent.
struct Image16 {
    Image16() = default;
    Image16(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
    uint16_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    uint16_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }

    int width = 0, height = 0;
    std::vector<uint16_t> pixels;
};

struct Pt {
    float x, y;
};

// Fills the convex polygon (pixel centres inside it) with colour(x, y).
void FillPolygon(Image16& img, const std::vector<Pt>& poly,
                 const std::function<uint16_t(int, int)>& colour);

// Fills the parallelogram origin, origin + edge, origin + edge + up, origin + up; colour
// gets the face coordinates u (along edge) and v (along up), both 0..1.
void FillFace(Image16& img, Pt origin, Pt edge, Pt up,
              const std::function<uint16_t(float, float)>& colour);

// Turns every opaque pixel that touches a transparent pixel (or the border) black; with
// `sides` false only transparent pixels above or below count, so that pieces standing
// side by side (wall segments) join without a seam.
void Outline(Image16& img, bool sides = true);

// A point relative to a static's anchor (its image's bottom edge, cell's left edge) in
// image coordinates: anchor-relative y is negative upwards.
inline Pt Anchored(const Image16& img, float x, float y) {
    return Pt{x, static_cast<float>(img.height) + y};
}

}  // namespace writer::world
