/*
 * Drawing tools for procedural 16-bit images. Colours are mixed as floats on a 0..255 scale and
 * packed into 5-5-5 pixels at the end. Faces are filled as polygons, which are clipped to the
 * image and tested at pixel centres. A pixel of 0 counts as empty, both for the mean colour and
 * for outlines.
 */
#include "writer/WorldImage.h"

#include <algorithm>
#include <cmath>

namespace writer::world {

Rgb operator*(Rgb c, float k) {
    return Rgb{c.r * k, c.g * k, c.b * k};
}
Rgb operator+(Rgb a, Rgb b) {
    return Rgb{a.r + b.r, a.g + b.g, a.b + b.b};
}
Rgb Mix(Rgb a, Rgb b, float t) {
    return a * (1 - t) + b * t;
}

namespace {
uint16_t Channel(float v) {
    // Rounds to the nearest of 32 levels: 100 gives 12.5 + 0.5 = 13. The clamp matters even for
    // 255, which gives 32 and would spill into the next channel when packed.
    int c = static_cast<int>(v / 8.0f + 0.5f);
    return static_cast<uint16_t>(std::clamp(c, 0, 31));
}

// The sign tells on which side of the line from a to b the point lies; 0 means on it.
float Cross(Pt a, Pt b, Pt p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// Accepts either winding: a point is outside once it lies strictly left of one edge and strictly
// right of another. Points on an edge count as inside, so polygons sharing an edge can both paint
// it.
bool InsideConvex(const std::vector<Pt>& poly, Pt p) {
    bool anyPos = false, anyNeg = false;
    for (size_t i = 0; i < poly.size(); ++i) {
        float c = Cross(poly[i], poly[(i + 1) % poly.size()], p);
        anyPos |= c > 0;
        anyNeg |= c < 0;
    }
    return !(anyPos && anyNeg);
}
}  // namespace

uint16_t Pack555(Rgb c) {
    return static_cast<uint16_t>(Channel(c.r) << 10 | Channel(c.g) << 5 | Channel(c.b));
}

uint16_t MeanColor(const std::vector<uint16_t>& pixels) {
    uint64_t sum[3] = {0, 0, 0};
    uint64_t count = 0;
    for (uint16_t p : pixels) {
        if (p != 0) {
            sum[0] += (p >> 10) & 31;
            sum[1] += (p >> 5) & 31;
            sum[2] += p & 31;
            ++count;
        }
    }
    if (count == 0) {
        return 0;
    }
    uint16_t mean[3];
    for (int c = 0; c < 3; ++c) {
        // Half the count is added to round to nearest: a sum of 5 over 2 pixels gives (5 + 1) / 2
        // = 3.
        mean[c] = static_cast<uint16_t>((sum[c] + count / 2) / count);
    }
    return static_cast<uint16_t>(mean[0] << 10 | mean[1] << 5 | mean[2]);
}

void FillPolygon(Image16& img, const std::vector<Pt>& poly,
                 const std::function<uint16_t(int, int)>& colour) {
    // Without points the box stays inverted and the loops below do not run.
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (Pt p : poly) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    int x0 = std::max(0, static_cast<int>(std::floor(minX)));
    int x1 = std::min(img.width - 1, static_cast<int>(std::ceil(maxX)));
    int y0 = std::max(0, static_cast<int>(std::floor(minY)));
    int y1 = std::min(img.height - 1, static_cast<int>(std::ceil(maxY)));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (InsideConvex(poly, Pt{x + 0.5f, y + 0.5f})) {
                img.At(x, y) = colour(x, y);
            }
        }
    }
}

void FillFace(Image16& img, Pt origin, Pt edge, Pt up,
              const std::function<uint16_t(float, float)>& colour) {
    float det = edge.x * up.y - edge.y * up.x;
    // Parallel or zero-length sides span no area, and u and v would divide by zero.
    if (det == 0) {
        return;
    }
    std::vector<Pt> poly = {origin,
                            {origin.x + edge.x, origin.y + edge.y},
                            {origin.x + edge.x + up.x, origin.y + edge.y + up.y},
                            {origin.x + up.x, origin.y + up.y}};
    FillPolygon(img, poly, [&](int x, int y) {
        float dx = x + 0.5f - origin.x, dy = y + 0.5f - origin.y;
        // Solves offset = u * edge + v * up. With edge (10, 0), up (0, -20) and offset (5, -5),
        // det is -200, u is -100 / -200 = 0.5 and v is -50 / -200 = 0.25.
        float u = (dx * up.y - dy * up.x) / det;
        float v = (edge.x * dy - edge.y * dx) / det;
        return colour(std::clamp(u, 0.0f, 1.0f), std::clamp(v, 0.0f, 1.0f));
    });
}

void Outline(Image16& img, bool sides) {
    Image16 src = img;
    // Positions beyond the image count as clear, so a shape cut off by the border is outlined
    // there too.
    auto clear = [&](int x, int y) { return !src.Inside(x, y) || src.At(x, y) == 0; };
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            // The shape's own border pixels turn black, so it does not grow. Without `sides`, a
            // gap to the left or right draws no line.
            if (src.At(x, y) != 0 && ((sides && (clear(x - 1, y) || clear(x + 1, y))) ||
                                      clear(x, y - 1) || clear(x, y + 1))) {
                img.At(x, y) = kBlack;
            }
        }
    }
}

}  // namespace writer::world
