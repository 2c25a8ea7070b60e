#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output/MarkerLayer.h"

struct MapDescription;

// Markers drawn into a BMP or PNG image: at each marker's ground point an icon of its
// name (the shapes and colours of the web map's page), and its label to the right of it
// in a font of the client. Everything is laid out once for the whole image; Draw then
// draws whatever falls on a range of rows, so that an image drawn strip by strip is the
// same whatever the strips.

// A font for the labels: the characters 0x20..0xFF, each a glyph of ink values.
struct LabelGlyph {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> ink;  // width x height, row by row: 0 none, else 1 + the pixel's level
};

struct LabelFont {
    static const int kFirstChar = 0x20;
    std::array<LabelGlyph, 224> glyphs;
    int height = 0;     // of the tallest glyph; glyphs stand on a common bottom line
    int brightest = 1;  // the greatest ink value: the pixels drawn in the label's colour itself
};

// The fill colour (0xRRGGBB) of the icon a marker's icon name gives.
uint32_t MarkerIconFill(const std::string& iconName);

// An icon reaches this many pixels from its ground point each way.
const int kIconRadius = 6;
// A label starts this many pixels right of the ground point, centred on it vertically.
const int kLabelGap = 9;
// Characters of a name beyond these are not drawn.
const size_t kLabelCharacters = 100;

// Image pixel (at the image's detail) of a marker's ground point: in the isometric
// projection the middle of its cell lifted by its land altitude, in the radar projection
// its cell.
struct ImagePoint {
    int64_t x = 0;
    int64_t y = 0;
};
ImagePoint MarkerGroundPoint(const MapDescription& map, const MapMarker& marker);

class MarkerOverlay {
public:
    // The markers of `map` on an image of width x height pixels at `map`'s detail. Without
    // a font (null) only the icons are drawn. A label shows when the marker's zoom is not
    // above `zoom`, the deepest zoom of a web map of the image, as on the page.
    MarkerOverlay(const MapDescription& map, int width, int height, const LabelFont* font,
                  int zoom);

    // Image columns [first, last] that a Draw changed; none when last < first.
    struct Columns {
        int first = INT_MAX;
        int last = -1;
    };

    // Draws the parts of the icons, then of the labels, on image rows firstRow ..
    // firstRow + rows - 1 into `rgb`: those rows, `pitch` bytes apart, RGB, the image's
    // width each. Markers are drawn in their order, a later one over an earlier one.
    Columns Draw(int firstRow, int rows, uint8_t* rgb, size_t pitch) const;

    size_t Count() const { return placed.size(); }

private:
    struct Placed {
        int x = 0, y = 0;      // ground point
        int icon = 0;          // index into the icon patterns
        uint32_t color = 0;    // of the label
        int labelTop = 0;      // label box, with its one-pixel outline
        int labelWidth = 0;    // 0: no label
        size_t firstChar = 0;  // the label's glyphs in `chars`
        size_t charCount = 0;
    };
    using Pattern = std::array<uint8_t, (2 * kIconRadius + 1) * (2 * kIconRadius + 1)>;

    void PlaceLabel(const MapMarker& m, Placed& p);
    void DrawIcon(const Placed& p, int firstRow, int rows, uint8_t* rgb, size_t pitch,
                  Columns& changed) const;
    void DrawLabel(const Placed& p, int firstRow, int rows, uint8_t* rgb, size_t pitch,
                   Columns& changed) const;
    template <class Colour>
    void Blit(const uint8_t* mask, int w, int h, int left, int top, int firstRow, int rows,
              uint8_t* rgb, size_t pitch, Columns& changed, Colour colour) const;

    int width, height;
    const LabelFont* font;
    int zoom;
    std::vector<Pattern> patterns;               // per icon: 0 none, 1 outline, 2 fill
    std::vector<std::vector<uint8_t>> outlines;  // per glyph: its ink widened by a pixel
    std::vector<Placed> placed;                  // the markers that touch the image, in their order
    std::vector<uint8_t> chars;                  // glyph indices of every label
};

// The overlay of `map`'s markers on an image of width x height; null when it has none.
std::unique_ptr<MarkerOverlay> MakeMarkerOverlay(const MapDescription& map, int width, int height,
                                                 const LabelFont* font);
