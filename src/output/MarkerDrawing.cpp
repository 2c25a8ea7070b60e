/*
 * Draws a map's markers over rows of a picture: an icon at each ground point and, where a font is
 * given and the zoom allows it, the name beside it. The constructor does the work that is the same
 * for all rows: it builds the icon patterns and glyph outlines, places the markers and drops those
 * that cannot touch the image. The labels' glyph indices lie in one shared array, of which each
 * placed marker holds a range. Draw then paints a band of rows, clipped to the band and the image,
 * and returns the columns it changed.
 */
#include "output/MarkerDrawing.h"

#include <algorithm>
#include <cstring>

#include "base/Geometry.h"
#include "output/WebMapSink.h"

namespace {

// The icons of the web map's page, by name: a shape filled in one colour and outlined in
// black, drawn on pixel offsets (u, v) from the ground point. The fill reaches 5 pixels
// each way and the outline one further, about the page's 12-pixel icons.
bool House(int u, int v) {
    // v grows downward: the roof starts at (0, -5) and slopes to (-5, 0) and (5, 0), and the walls
    // go down to v = 5.
    return std::abs(u) <= 5 && v <= 5 && v >= std::abs(u) - 5;
}
bool Triangle(int u, int v) {  // pointing down
    // 11 pixels wide at v = -5, narrowing to the single pixel u = 0 at v = 5.
    return v >= -5 && 2 * std::abs(u) <= 5 - v;
}
bool Ring(int u, int v) {
    int d = u * u + v * v;
    // d is the squared distance, which avoids a root: along an axis offsets 3 to 5 (9 to 25) are
    // filled, and 0 to 2 (0 to 4) are the hole.
    return d <= 30 && d > 6;
}
bool Cross(int u, int v) {  // the bar across above the middle
    return (std::abs(u) <= 1 && std::abs(v) <= 5) || (std::abs(u) <= 4 && v >= -3 && v <= -1);
}
bool Plus(int u, int v) {
    return (std::abs(u) <= 1 && std::abs(v) <= 5) || (std::abs(u) <= 5 && std::abs(v) <= 1);
}
bool Diamond(int u, int v) {
    return std::abs(u) + std::abs(v) <= 5;
}
bool Square(int u, int v) {
    return std::abs(u) <= 4 && std::abs(v) <= 4;
}
bool Dot(int u, int v) {
    // Reaches 3 pixels along an axis (9), as 4 would give 16.
    return u * u + v * v <= 12;
}
bool Circle(int u, int v) {
    return u * u + v * v <= 25;
}

// The shape tells the fill alone; MakePattern derives the outline from it.
struct IconKind {
    const char* name;
    uint32_t fill;  // 0xRRGGBB
    bool (*inside)(int u, int v);
};

// The order counts: a marker keeps its icon as an index into this table, and the overlay's
// patterns are built in the same order.
const IconKind kIcons[] = {
    {"town", 0xE8C070, House},   {"dungeon", 0xD03020, Triangle}, {"moongate", 0x4AA0FF, Ring},
    {"shrine", 0xF4F4F4, Cross}, {"bank", 0xFFD700, Diamond},     {"healer", 0xFF3B3B, Plus},
    {"shop", 0x40C050, Square},  {"point", 0xFF00FF, Dot},        {"default", 0xFFFFFF, Circle},
};
// The index of "default", which must stay last: IconIndex searches the names before it and returns
// this number when none fits.
const int kDefaultIcon = 8;

// Other names players give the same places.
const struct {
    const char* name;
    const char* icon;
} kIconAliases[] = {{"city", "town"},     {"village", "town"},   {"cave", "dungeon"},
                    {"gate", "moongate"}, {"healers", "healer"}, {"store", "shop"},
                    {"vendor", "shop"},   {"marker", "point"}};

int IconIndex(const std::string& name) {
    std::string icon = name;
    // Aliases are turned into icon names first: "city" becomes "town" and then index 0. The
    // comparison is exact, so "City" gets the default icon, as does an empty name.
    for (const auto& alias : kIconAliases) {
        if (icon == alias.name) {
            icon = alias.icon;
        }
    }
    for (int i = 0; i < kDefaultIcon; ++i) {
        if (icon == kIcons[i].name) {
            return i;
        }
    }
    return kDefaultIcon;
}

// One pixel for each offset from -kIconRadius to kIconRadius, the middle included.
const int kSide = 2 * kIconRadius + 1;

// 0 none, 1 outline (a pixel outside the shape next to one inside), 2 fill.
template <class Pattern>
Pattern MakePattern(const IconKind& kind) {
    Pattern p{};
    auto inside = [&](int u, int v) {
        // The limit on u and v keeps the neighbours looked at below within the pattern's square.
        return std::abs(u) <= kIconRadius && std::abs(v) <= kIconRadius && kind.inside(u, v);
    };
    for (int v = -kIconRadius; v <= kIconRadius; ++v) {
        for (int u = -kIconRadius; u <= kIconRadius; ++u) {
            uint8_t value = inside(u, v) ? 2 : 0;
            // The eight neighbours include the diagonal ones. For Dot, (4, 0) is outside with 16,
            // but its neighbour (3, 0) is inside with 9, so it becomes outline.
            for (int dv = -1; dv <= 1 && value == 0; ++dv) {
                for (int du = -1; du <= 1 && value == 0; ++du) {
                    value = inside(u + du, v + dv) ? 1 : 0;
                }
            }
            p[static_cast<size_t>((v + kIconRadius) * kSide + u + kIconRadius)] = value;
        }
    }
    return p;
}

int64_t FloorDiv64(int64_t a, int64_t b) {
    // Division in C++ rounds toward zero, which would put points just left of or above the image
    // on its first pixel. -1 / 256 gives 0, less 1 for the remainder with unlike signs: -1. -512 /
    // 256 leaves no remainder and stays -2.
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// The characters of UTF-8 `text` as glyph indices of a label font: code points 0x20..0xFF
// are their own characters, others a question mark.
void AppendGlyphs(const std::string& text, std::vector<uint8_t>& out, size_t most) {
    size_t count = 0;
    // `most` limits characters, not bytes: count goes up once for each whole sequence.
    for (size_t i = 0; i < text.size() && count < most; ++count) {
        unsigned c = static_cast<unsigned char>(text[i++]);
        // The first byte tells how many bytes follow, and the mask keeps its payload bits. For C3
        // A9, more is 1, C3 & 1F is 3, and 3 << 6 | 29 gives E9.
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        unsigned code = more ? c & (0x3Fu >> more) : c;
        // Text that ends within a character stops here instead of reading past the end.
        for (; more > 0 && i < text.size(); --more) {
            code = code << 6 | (static_cast<unsigned char>(text[i++]) & 0x3Fu);
        }
        // Keeps every index within 0xFF - kFirstChar. The glyphs are looked up without a check
        // later, so the font must have one for each index up to that.
        if (code < LabelFont::kFirstChar || code > 0xFF) {
            code = '?';
        }
        out.push_back(static_cast<uint8_t>(code - LabelFont::kFirstChar));
    }
}

void Put(uint8_t* pixel, uint32_t rgb) {
    pixel[0] = static_cast<uint8_t>(rgb >> 16);
    pixel[1] = static_cast<uint8_t>(rgb >> 8);
    pixel[2] = static_cast<uint8_t>(rgb);
}

// `rgb` with each channel scaled by part / whole.
uint32_t Scaled(uint32_t rgb, int part, int whole) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        // Works on one channel at a time, rounding down: 0xFF8000 at 1 / 2 gives 0x7F4000. `part`
        // must not exceed `whole`, or a channel would spill into the next, and `whole` must not be
        // 0.
        uint32_t channel =
            (rgb >> shift & 0xFF) * static_cast<uint32_t>(part) / static_cast<uint32_t>(whole);
        out |= channel << shift;
    }
    return out;
}

// The pixels of a glyph and those around it, one pixel wider each way: 1 where any of the
// 3 x 3 pixels around holds ink.
std::vector<uint8_t> Outline(const LabelGlyph& g) {
    const int w = g.width + 2, h = g.height + 2;
    std::vector<uint8_t> out(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
            if (!g.ink[static_cast<size_t>(y * g.width + x)]) {
                continue;
            }
            // Glyph pixel (x, y) lies at (x + 1, y + 1) in the wider mask, so the 3 x 3 square
            // around it starts at (x, y) there.
            for (int dy = 0; dy < 3; ++dy) {
                std::fill_n(&out[static_cast<size_t>((y + dy) * w + x)], 3, 1);
            }
        }
    }
    return out;
}

void Widen(MarkerOverlay::Columns& c, int x) {
    c.first = std::min(c.first, x);
    c.last = std::max(c.last, x);
}

}  // namespace

uint32_t MarkerIconFill(const std::string& iconName) {
    return kIcons[IconIndex(iconName)].fill;
}

ImagePoint MarkerGroundPoint(const MapDescription& map, const MapMarker& m) {
    int64_t x = 0, y = 0;
    // The radar picture has one full-detail pixel for each cell, and altitude plays no part.
    if (map.projection == MapDescription::Projection::Radar) {
        x = m.x - map.firstCellX;
        y = m.y - map.firstCellY;
    } else {
        // A step east in x goes right and down, a step in y goes left and down, and altitude lifts
        // the point. A marker at (3, 1, 0) lies 2 cell steps right of the origin and 5 below it.
        x = map.originX + int64_t{CELL_STEP} * (m.x - m.y);
        y = map.originY + int64_t{CELL_STEP} * (m.x + m.y + 1) - int64_t{ALTITUDE_STEP} * m.z;
    }
    // 2 to the power of detail full-detail pixels make one image pixel: at detail 2, x = 7 falls
    // on pixel 1 and x = -1 on pixel -1.
    const int64_t factor = int64_t{1} << map.detail;
    return {FloorDiv64(x, factor), FloorDiv64(y, factor)};
}

MarkerOverlay::MarkerOverlay(const MapDescription& map, int w, int h, const LabelFont* labelFont,
                             int labelZoom)
    : width(w), height(h), font(labelFont), zoom(labelZoom) {
    // Built in table order, so that Placed::icon serves for both the pattern and the fill colour.
    for (const IconKind& kind : kIcons) {
        patterns.push_back(MakePattern<Pattern>(kind));
    }
    for (size_t c = 0; font && c < font->glyphs.size(); ++c) {
        outlines.push_back(Outline(font->glyphs[c]));
    }
    // Points this far outside the image draw nothing on it, whatever their label.
    const int64_t far = int64_t{1} << 30;
    for (const MapMarker& m : map.markers ? map.markers->markers : std::vector<MapMarker>()) {
        ImagePoint point = MarkerGroundPoint(map, m);
        if (point.x < -far || point.x > far || point.y < -far || point.y > far) {
            continue;
        }
        Placed p;
        // The limit just checked makes these casts exact and leaves room in an int for the sums
        // below.
        p.x = static_cast<int>(point.x);
        p.y = static_cast<int>(point.y);
        p.icon = IconIndex(m.icon);
        p.color = m.hasColor ? m.color & 0xFFFFFF : 0xFFFFFF;
        // Must come before the box is worked out, as it sets the label's width and top.
        PlaceLabel(m, p);
        const int right = std::max(p.x + kIconRadius, p.x + kLabelGap + p.labelWidth);
        const int top = std::min(p.y - kIconRadius, p.labelTop);
        const int bottom = std::max(p.y + kIconRadius, p.labelTop + (font ? font->height : 0) + 1);
        // The box covers icon and label together, so a marker whose point is outside stays when
        // its name or icon reaches in.
        if (right >= 0 && p.x - kIconRadius < width && bottom >= 0 && top < height) {
            placed.push_back(p);
        } else {
            // This marker's glyphs are the last in the array, so cutting them off leaves the
            // ranges of the other markers valid.
            chars.resize(p.firstChar);  // its glyphs are not needed
        }
    }
}

void MarkerOverlay::PlaceLabel(const MapMarker& m, Placed& p) {
    p.firstChar = chars.size();
    // A negative m.zoom sets no limit; otherwise the name is drawn from that zoom on. With no
    // label the character range stays empty.
    if (!font || (m.zoom >= 0 && m.zoom > zoom)) {
        return;
    }
    AppendGlyphs(m.name, chars, kLabelCharacters);
    p.charCount = chars.size() - p.firstChar;
    int textWidth = 0;
    for (size_t k = p.firstChar; k < chars.size(); ++k) {
        textWidth += font->glyphs[chars[k]].width;
    }
    // The 2 extra pixels are the outline's column at each end; a width of 0 makes Draw pass the
    // label over.
    p.labelWidth = textWidth > 0 ? textWidth + 2 : 0;
    // Centres the ink on the ground point: with a font 11 high, the outline starts at p.y - 6 and
    // the ink runs from p.y - 5 to p.y + 5.
    p.labelTop = p.y - font->height / 2 - 1;
}

MarkerOverlay::Columns MarkerOverlay::Draw(int firstRow, int rows, uint8_t* rgb,
                                           size_t pitch) const {
    Columns changed;
    for (const Placed& p : placed) {
        DrawIcon(p, firstRow, rows, rgb, pitch, changed);
    }
    // A second pass, so that no icon covers another marker's name.
    for (const Placed& p : placed) {
        if (p.labelWidth > 0) {
            DrawLabel(p, firstRow, rows, rgb, pitch, changed);
        }
    }
    return changed;
}

void MarkerOverlay::DrawIcon(const Placed& p, int firstRow, int rows, uint8_t* rgb, size_t pitch,
                             Columns& changed) const {
    // These limits are inclusive. For an icon wholly outside the band or the image they cross
    // over, and the loops do not run.
    const int top = std::max(p.y - kIconRadius, firstRow);
    const int bottom = std::min(p.y + kIconRadius, firstRow + rows - 1);
    const int left = std::max(p.x - kIconRadius, 0);
    const int right = std::min(p.x + kIconRadius, width - 1);
    const Pattern& pattern = patterns[static_cast<size_t>(p.icon)];
    const uint32_t fill = kIcons[p.icon].fill;
    for (int y = top; y <= bottom; ++y) {
        const uint8_t* from = &pattern[static_cast<size_t>((y - p.y + kIconRadius) * kSide)];
        // rgb points at row firstRow, not at the image's top, so rows are counted from there.
        uint8_t* row = rgb + static_cast<size_t>(y - firstRow) * pitch;
        for (int x = left; x <= right; ++x) {
            uint8_t value = from[x - p.x + kIconRadius];
            if (value) {
                Put(row + 3 * static_cast<size_t>(x), value == 2 ? fill : 0);
                Widen(changed, x);
            }
        }
    }
}

// Draws the set pixels of a w x h mask whose top left lies at image pixel (left, top), on
// image rows firstRow .. firstRow + rows - 1, in colour(value).
template <class Colour>
void MarkerOverlay::Blit(const uint8_t* mask, int w, int h, int left, int top, int firstRow,
                         int rows, uint8_t* rgb, size_t pitch, Columns& changed,
                         Colour colour) const {
    // The ends are exclusive here. A mask 14 high with its top at 250, in the band 256 to 511, is
    // drawn on rows 256 to 263, starting with its own row 6.
    const int y0 = std::max(top, firstRow), y1 = std::min(top + h, firstRow + rows);
    const int x0 = std::max(left, 0), x1 = std::min(left + w, width);
    for (int y = y0; y < y1; ++y) {
        const uint8_t* from = mask + static_cast<size_t>((y - top) * w);
        uint8_t* row = rgb + static_cast<size_t>(y - firstRow) * pitch;
        for (int x = x0; x < x1; ++x) {
            // A mask value of 0 leaves the picture as it is.
            if (uint8_t value = from[x - left]) {
                Put(row + 3 * static_cast<size_t>(x), colour(value));
                Widen(changed, x);
            }
        }
    }
}

void MarkerOverlay::DrawLabel(const Placed& p, int firstRow, int rows, uint8_t* rgb, size_t pitch,
                              Columns& changed) const {
    // The outline starts one pixel left of the ink, which begins kLabelGap from the point.
    const int boxLeft = p.x + kLabelGap - 1;
    // Leaves before the colour table is built when the label misses this band; the box is
    // font->height + 2 rows high with its outline.
    if (p.labelTop >= firstRow + rows || p.labelTop + font->height + 2 <= firstRow ||
        boxLeft >= width || boxLeft + p.labelWidth <= 0) {
        return;
    }
    // The outlines of all the glyphs first, then their ink, so that no outline covers the
    // ink of the glyph beside it.
    std::array<uint32_t, 256> colours;
    // Ink strength becomes a shade of the label's colour: 0 is black, `brightest` the full colour,
    // and stronger values are held to it, as Scaled requires.
    for (int v = 0; v < 256; ++v) {
        colours[static_cast<size_t>(v)] =
            Scaled(p.color, std::min(v, font->brightest), font->brightest);
    }
    for (int ink = 0; ink < 2; ++ink) {
        int x = boxLeft;
        // Glyphs that start beyond the right edge cannot show, so the walk ends there.
        for (size_t k = p.firstChar; k < p.firstChar + p.charCount && x < width; ++k) {
            const LabelGlyph& g = font->glyphs[chars[k]];
            // Glyphs stand on a common bottom line: one 8 high in a font 11 high starts 3 rows
            // lower.
            const int top = p.labelTop + font->height - g.height;
            if (ink) {
                // One pixel in from the outline's corner, which puts the ink in the middle of its
                // wider mask.
                Blit(g.ink.data(), g.width, g.height, x + 1, top + 1, firstRow, rows, rgb, pitch,
                     changed, [&](uint8_t v) { return colours[v]; });
            } else {
                Blit(outlines[chars[k]].data(), g.width + 2, g.height + 2, x, top, firstRow, rows,
                     rgb, pitch, changed, [](uint8_t) { return 0u; });
            }
            // Moves on by the glyph's own width, so neighbouring outlines overlap by 2 pixels, in
            // keeping with the width PlaceLabel added up.
            x += g.width;
        }
    }
}

std::unique_ptr<MarkerOverlay> MakeMarkerOverlay(const MapDescription& map, int width, int height,
                                                 const LabelFont* font) {
    // Null stands for nothing to draw, so callers must test for it.
    if (!map.markers || map.markers->markers.empty()) {
        return nullptr;
    }
    // The overlay keeps the font's pointer and reads its glyphs in Draw, so the font must outlive
    // it. Names are tested against the deepest zoom of this image.
    return std::make_unique<MarkerOverlay>(map, width, height, font, DeepestZoom(width, height));
}
