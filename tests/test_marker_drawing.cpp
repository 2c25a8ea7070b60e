// Markers drawn into BMP and PNG images: the icons of the page, labels in a client font,
// at the ground point of each marker; the same image whatever rows each strip holds.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "TestUtil.h"
#include "WorldTestUtil.h"
#include "batch/RadarPasses.h"
#include "batch/RunMarkers.h"
#include "loaders/FontLoader.h"
#include "loaders/RadarColLoader.h"
#include "output/BmpSink.h"
#include "output/MarkerDrawing.h"
#include "output/Viewer.h"
#include "output/WebMapSink.h"
#include "renderer/draw/RadarMap.h"
#include "writer/FontWriter.h"
#include "writer/RadarColWriter.h"

namespace {

using Rgb = std::array<uint8_t, 3>;

Rgb Color(uint32_t rgb) {
    return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
}

// An image of one grey, rows of 3 x width bytes.
struct Image {
    int width, height;
    std::vector<uint8_t> rgb;
    Image(int w, int h) : width(w), height(h), rgb(3 * size_t(w) * h, 0x55) {}
    Rgb At(int x, int y) const {
        const uint8_t* p = &rgb[3 * (size_t(y) * width + x)];
        return {p[0], p[1], p[2]};
    }
};
const Rgb kGrey = {0x55, 0x55, 0x55};

// A radar map from cell (0, 0) at full detail: a marker's ground point is its cell.
MapDescription RadarMapOf(std::vector<MapMarker> markers) {
    MapDescription map;
    map.projection = MapDescription::Projection::Radar;
    auto all = std::make_shared<MapMarkers>();
    all->files = {"m.csv"};
    all->markers = std::move(markers);
    map.markers = all;
    return map;
}

MapMarker At(int x, int y, const std::string& icon, const std::string& name = "",
             uint32_t color = 0) {
    MapMarker m;
    m.x = x;
    m.y = y;
    m.icon = icon;
    m.name = name;
    m.color = color;
    m.hasColor = color != 0;
    return m;
}

// Every character 3 pixels wide and 5 tall, with a blank column after it: ink at level
// 31 but for the middle pixel, at level 15.
LabelFont TestFont() {
    LabelFont font;
    font.height = 5;
    font.brightest = 32;
    for (LabelGlyph& g : font.glyphs) {
        g.width = 4;
        g.height = 5;
        g.ink.assign(20, 0);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 3; ++x) {
                g.ink[size_t(y * 4 + x)] = 32;
            }
        }
        g.ink[2 * 4 + 1] = 16;
    }
    font.glyphs['i' - LabelFont::kFirstChar].height = 3;  // stands on the bottom line
    font.glyphs['i' - LabelFont::kFirstChar].ink.resize(12);
    return font;
}

// The fill the page gives an icon's shape: "name: { shape: '...', fill: '#rrggbb' }".
uint32_t PageFill(const std::string& page, const std::string& icon) {
    size_t at = page.find("  " + icon + ": { shape: ");
    size_t fill = page.find("fill: '#", at);
    if (at == std::string::npos || fill == std::string::npos) {
        return 0xDEADBEEF;
    }
    return static_cast<uint32_t>(std::stoul(page.substr(fill + 8, 6), nullptr, 16));
}

// Each icon name in the colour the page fills it with, filled at a pixel inside its
// shape and outlined in black where the shape ends.
TEST(MarkerDrawing, IconsHaveThePagesColoursAndShapes) {
    const std::string page = ViewerPage("{}");
    const struct {
        const char* name;
        const char* pageIcon;  // the page's name for it
        int insideU, insideV;  // a fill pixel
        int edgeU, edgeV;      // an outline pixel
    } cases[] = {
        {"town", "town", 0, -4, 0, -6},       {"village", "town", 3, 4, 6, 4},
        {"dungeon", "dungeon", 0, 4, 0, 6},   {"cave", "dungeon", -4, -5, -4, -6},
        {"moongate", "moongate", 4, 0, 2, 0}, {"gate", "moongate", 0, -5, 0, -6},
        {"shrine", "shrine", -4, -2, 0, 6},   {"bank", "bank", 0, 5, 0, 6},
        {"healer", "healer", 5, 0, 6, 0},     {"store", "shop", 4, 4, 5, 5},
        {"vendor", "shop", -4, 0, -5, 0},     {"marker", "point", 0, 3, 0, 4},
        {"", "default", 0, 5, 0, 6},          {"no such icon", "default", 3, 4, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t fill = PageFill(page, c.pageIcon);
        EXPECT_EQ(MarkerIconFill(c.name), fill);
        Image image(40, 40);
        MarkerOverlay overlay(RadarMapOf({At(20, 20, c.name)}), 40, 40, nullptr, 0);
        overlay.Draw(0, 40, image.rgb.data(), 3 * 40);
        EXPECT_EQ(image.At(20 + c.insideU, 20 + c.insideV), Color(fill));
        EXPECT_EQ(image.At(20 + c.edgeU, 20 + c.edgeV), Color(0));
        EXPECT_EQ(image.At(20 + 7, 20), kGrey);  // nothing beyond the outline
        EXPECT_EQ(image.At(20, 20 - 7), kGrey);
    }
    Image ring(40, 40);
    MarkerOverlay(RadarMapOf({At(20, 20, "moongate")}), 40, 40, nullptr, 0)
        .Draw(0, 40, ring.rgb.data(), 3 * 40);
    EXPECT_EQ(ring.At(20, 20), kGrey);  // the ring's hole
}

// The label right of the icon in the marker's colour (white when it has none), scaled by
// each pixel's level, outlined in black; glyphs stand on one bottom line.
TEST(MarkerDrawing, LabelGlyphsInTheMarkersColour) {
    const LabelFont font = TestFont();
    for (uint32_t color : {0u, 0xFF8040u}) {
        SCOPED_TRACE(color);
        const uint32_t ink = color ? color : 0xFFFFFF;
        Image image(60, 30);
        MarkerOverlay overlay(RadarMapOf({At(10, 15, "shop", "Ai", color)}), 60, 30, &font, 0);
        overlay.Draw(0, 30, image.rgb.data(), 3 * 60);
        // Glyph rows 13..17 (5 tall, centred on row 15), from column 10 + 9.
        const int left = 10 + kLabelGap, top = 13;
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 3; ++x) {
                Rgb expected = Color(x == 1 && y == 2 ? (ink >> 1 & 0x7F7F7F) : ink);
                EXPECT_EQ(image.At(left + x, top + y), expected) << x << " " << y;
            }
            EXPECT_EQ(image.At(left + 3, top + y), Color(0)) << y;  // outline between glyphs
            EXPECT_EQ(image.At(left - 1, top + y), Color(0)) << y;
        }
        EXPECT_EQ(image.At(left + 4, top + 1), Color(0));  // above the short "i": outline
        EXPECT_EQ(image.At(left + 4, top), kGrey);
        EXPECT_EQ(image.At(left + 4, top + 2), Color(ink));
        EXPECT_EQ(image.At(left + 8, top + 3), kGrey);  // after the label's outline
        EXPECT_EQ(image.At(left, top - 2), kGrey);
    }
}

// A label shows from its marker's zoom on, the image being a web map's deepest zoom (0 for
// an image within one tile, 1 up to two tiles a side).
TEST(MarkerDrawing, LabelsFromTheirZoomOn) {
    const LabelFont font = TestFont();
    const struct {
        int width, zoom;
        bool label;
    } cases[] = {{60, -1, true}, {60, 0, true}, {60, 1, false}, {300, 1, true}, {300, 2, false}};
    for (const auto& c : cases) {
        MapMarker m = At(10, 15, "shop", "A", 0xFF8040);
        m.zoom = c.zoom;
        Image image(c.width, 30);
        MakeMarkerOverlay(RadarMapOf({m}), c.width, 30, &font)
            ->Draw(0, 30, image.rgb.data(), 3 * size_t(c.width));
        EXPECT_EQ(image.At(10 + kLabelGap, 15) == Color(0xFF8040), c.label)
            << c.width << " " << c.zoom;
        EXPECT_EQ(image.At(10, 15), Color(0x40C050));
    }
}

// Markers at the image's edges and across strip edges: drawing the image in strips of any
// height gives the image drawn at once, and Draw reports the columns it changed.
TEST(MarkerDrawing, StripsOfAnyHeightDrawTheSameImage) {
    const LabelFont font = TestFont();
    std::vector<MapMarker> markers = {
        At(0, 0, "town", "corner"),      At(63, 2, "bank", "off the right edge"),
        At(30, 16, "healer", "Middle"),  At(33, 17, "point", "Over the middle", 0x00FF00),
        At(5, 49, "moongate", "bottom"), At(-8, 20, "shop", "west of the image"),
        At(20, 57, "dungeon", "below"),
    };
    const int w = 64, h = 50;
    Image whole(w, h);
    MarkerOverlay overlay(RadarMapOf(markers), w, h, &font, 0);
    EXPECT_EQ(overlay.Count(), 6u);  // the one below the image draws nothing on it
    MarkerOverlay::Columns all = overlay.Draw(0, h, whole.rgb.data(), 3 * w);
    EXPECT_EQ(all.first, 0);
    EXPECT_EQ(all.last, w - 1);
    for (int rows : {1, 5, 13, 16, 49}) {
        SCOPED_TRACE(rows);
        Image strips(w, h);
        for (int first = 0; first < h; first += rows) {
            int count = std::min(rows, h - first);
            Image strip(w, count);
            MarkerOverlay::Columns c = overlay.Draw(first, count, strip.rgb.data(), 3 * w);
            for (int y = 0; y < count; ++y) {
                for (int x = 0; x < w; ++x) {
                    if (strip.At(x, y) != kGrey) {
                        EXPECT_TRUE(x >= c.first && x <= c.last) << x << " " << first + y;
                    }
                }
            }
            std::copy(strip.rgb.begin(), strip.rgb.end(), strips.rgb.begin() + 3 * w * first);
        }
        EXPECT_TRUE(strips.rgb == whole.rgb);
    }
}

// The ground point: in the isometric projection the middle of the cell lifted 4 pixels per
// unit of altitude, at the image's detail; in the radar projection the cell.
TEST(MarkerDrawing, GroundPointOfEachProjection) {
    MapMarker m = At(10, 4, "town");
    m.z = 5;
    MapDescription iso;
    iso.originX = 100;
    iso.originY = -50;
    const struct {
        MapDescription::Projection projection;
        int detail;
        int64_t x, y;
    } cases[] = {
        {MapDescription::Projection::Isometric, 0, 100 + 22 * 6, -50 + 22 * 15 - 20},
        {MapDescription::Projection::Isometric, 2, (100 + 22 * 6) / 4, (-50 + 22 * 15 - 20) / 4},
        {MapDescription::Projection::Radar, 0, 10 - 3, 4 + 7},
        {MapDescription::Projection::Radar, 1, 3, 5},
    };
    for (const auto& c : cases) {
        MapDescription map = iso;
        map.projection = c.projection;
        map.detail = c.detail;
        map.firstCellX = 3;
        map.firstCellY = -7;
        ImagePoint p = MarkerGroundPoint(map, m);
        EXPECT_EQ(p.x, c.x) << c.detail;
        EXPECT_EQ(p.y, c.y) << c.detail;
    }
}

// The labels' font is font 3 of fonts.mul, the file's first when it has fewer; none
// without fonts. Ink values are 1 + each pixel's level, 0 where it is transparent.
TEST(MarkerDrawing, LabelFontIsFontThreeElseTheFirst) {
    const struct {
        int fonts;
        int height;  // of the font chosen; 0: none
    } cases[] = {{5, 13}, {4, 13}, {3, 10}, {1, 10}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fonts);
        TempDir dir;
        std::vector<writer::Font> fonts(static_cast<size_t>(c.fonts));
        for (int n = 0; n < c.fonts; ++n) {
            fonts[size_t(n)].chars[1] = writer::SolidChar(2, uint8_t(10 + n), 0x2800);  // level 10
            fonts[size_t(n)].chars[1].pixels[0] = 0;
        }
        writer::WriteFonts(dir / "fonts.mul", fonts);
        cFontLoader loader(dir / "fonts.mul");
        std::unique_ptr<LabelFont> font = MarkerLabelFont(&loader);
        if (c.height == 0) {
            EXPECT_EQ(font, nullptr);
            continue;
        }
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->height, c.height);
        EXPECT_EQ(font->brightest, 11);
        const LabelGlyph& g = font->glyphs[1];
        ASSERT_EQ(g.ink.size(), size_t(2 * c.height));
        EXPECT_EQ(g.ink[0], 0);
        EXPECT_EQ(g.ink[1], 11);
    }
}

// A radar map drawn in passes of 1024, 32 and 48 cells at two details: the same file each
// time, with the icon and label of a marker across a pass edge on both sides of it.
TEST(MarkerDrawing, RadarImageIsTheSameAtEveryPassSize) {
    TempDir dir;
    FakeMapLoader map;
    writer::RadarColWriter colors;
    for (uint16_t tile = 1; tile <= 5; ++tile) {
        colors.SetLand(tile, Rgb555(tile * 5, 31 - tile * 5, tile * 3));
    }
    colors.Write(dir / "radarcol.mul");
    const int w = 100, h = 70;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            map.SetCell(x, y, static_cast<uint16_t>((x * 7 + y * 3) % 5 + 1), 0);
        }
    }
    cRadarColLoader radarcol(dir / "radarcol.mul");
    RadarMap radar(map, radarcol, nullptr, false);
    MapDescription markers = RadarMapOf(
        {At(40, 32, "town", "Edge", 0xFF8040), At(0, 0, "bank"), At(95, 47, "shrine", "Right")});
    const LabelFont font = TestFont();
    for (int detail : {0, 1}) {
        markers.detail = detail;
        std::vector<uint8_t> first;
        for (int passSize : {1024, 32, 48}) {
            SCOPED_TRACE(std::to_string(detail) + " " + std::to_string(passSize));
            PassGeometry g = ComputeGeometry(w, h, detail, passSize);
            std::unique_ptr<MarkerOverlay> overlay =
                MakeMarkerOverlay(markers, g.width, g.height, &font);
            BmpSink out(dir / "radar.bmp");
            ASSERT_TRUE(out.Begin(g.width, g.height));
            PassReport quiet;
            quiet.printLines = false;
            ASSERT_EQ(RenderRadarPasses(g, radar, 0, 0, out, quiet, overlay.get()),
                      PassesResult::Written);
            ASSERT_TRUE(out.Finish());
            std::vector<uint8_t> bytes = ReadAll(dir / "radar.bmp");
            if (first.empty()) {
                first = bytes;
                RgbImage image = ReadBmp(dir / "radar.bmp");
                const int x = 40 >> detail, y = 32 >> detail;  // on pass row 1 when 32 cells
                for (int row : {y - 1, y}) {
                    EXPECT_EQ(Rgb({image.At(x, row)[0], image.At(x, row)[1], image.At(x, row)[2]}),
                              Color(0xE8C070))
                        << row;
                    const uint8_t* label = image.At(x + kLabelGap, row);
                    EXPECT_EQ(Rgb({label[0], label[1], label[2]}), Color(0xFF8040)) << row;
                }
            }
            EXPECT_TRUE(bytes == first);
        }
    }
}

// The whole program with MARKERS and a BMP or PNG output: the flat world of four by four
// blocks (two pass rows and columns) with a raised 3 x 3 plateau whose middle cell shows
// green land art, a fonts.mul whose font 3 has characters 3 x 9 pixels of ink.
class MarkerImageRun : public testing::Test {
protected:
    static constexpr int BX = 100, BY = 100;
    static constexpr int CX = 8 * BX + 4, CY = 8 * BY + 4;  // the green cell

    MarkerImageRun() : world(BX, BY) {
        for (int x = CX - 1; x <= CX + 1; ++x) {
            for (int y = CY - 1; y <= CY + 1; ++y) {
                world.map.SetCell(
                    x, y, x == CX && y == CY ? FlatWorld::UNTEXTURED : FlatWorld::TEXTURED, 7);
            }
        }
        for (int n = 0; n < 4; ++n) {
            writer::Font font;
            writer::FontChar ch;
            ch.width = n == 3 ? 4 : 2;
            ch.height = n == 3 ? 9 : 5;
            for (int p = 0; p < ch.width * ch.height; ++p) {
                ch.pixels.push_back(p % ch.width == ch.width - 1 ? 0 : 0x7C00);  // red level 31
            }
            font.chars.assign(224, ch);
            fonts.push_back(font);
        }
    }

    int Render(const std::string& keys, const std::string& flags) {
        world.Write(dir);
        if (!fonts.empty()) {
            writer::WriteFonts(dir / "fonts.mul", fonts);
        }
        std::ofstream(dir / "config.xml")
            << "<CONFIG><UO><MINX>" << 8 * (BX - 1) << "</MINX><MINY>" << 8 * (BY - 1)
            << "</MINY><MAXX>" << 8 * (BX + 3) - 1 << "</MAXX><MAXY>" << 8 * (BY + 3) - 1
            << "</MAXY><MULPATH>.</MULPATH>" << keys << "</UO></CONFIG>";
        std::string out;
        return RunIn(dir.path, std::string(VARNEL_EXE) + " --quiet " + flags + " 2>err.txt", &out);
    }

    // The middle of the green cell's pixels: its ground point.
    static ImagePoint GreenMiddle(const RgbImage& image) {
        int minX = image.width, maxX = -1, minY = image.height, maxY = -1;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const uint8_t* p = image.At(x, y);
                if (p[0] == 0 && p[1] == 248 && p[2] == 0) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
            }
        }
        EXPECT_EQ(maxX - minX + 1, 44);
        EXPECT_EQ(maxY - minY + 1, 44);
        return {(minX + maxX + 1) / 2, (minY + maxY + 1) / 2};
    }

    static int CountColour(const RgbImage& image, Rgb c, int x0, int y0, int x1, int y1) {
        int count = 0;
        for (int y = std::max(y0, 0); y <= std::min(y1, image.height - 1); ++y) {
            for (int x = std::max(x0, 0); x <= std::min(x1, image.width - 1); ++x) {
                const uint8_t* p = image.At(x, y);
                count += Rgb({p[0], p[1], p[2]}) == c;
            }
        }
        return count;
    }

    TempDir dir;
    FlatWorld world;
    std::vector<writer::Font> fonts;
};

TEST_F(MarkerImageRun, IconsAndLabelsStandOnTheirCellsWhateverTheThreads) {
    ASSERT_EQ(Render("<OUTPUT>ref.bmp</OUTPUT>", ""), 0) << ReadText(dir / "err.txt");
    const ImagePoint c = GreenMiddle(ReadBmp(dir / "ref.bmp"));
    // A second marker on the first row of the second pass row or just below it: k cells
    // south-east (22 pixels down each), lifted 4 pixels per unit of its altitude.
    const int k = static_cast<int>((1024 - c.y + 21) / 22);
    const int lift = static_cast<int>(c.y + 22 * k - 1024) / 4;
    const int dx = CX + (k + 1) / 2, dy = CY + k / 2;
    world.map.SetCell(dx, dy, FlatWorld::TEXTURED, static_cast<int8_t>(7 + lift));
    const ImagePoint d = {c.x + 22 * ((k + 1) / 2 - k / 2), c.y + 22 * k - 4 * lift};
    ASSERT_GE(d.y, 1024);
    ASSERT_LE(d.y, 1027);
    ASSERT_EQ(Render("<OUTPUT>ref.bmp</OUTPUT>", ""), 0) << ReadText(dir / "err.txt");
    const RgbImage plain = ReadBmp(dir / "ref.bmp");
    ASSERT_EQ(GreenMiddle(plain).y, c.y);
    std::ofstream(dir / "m.csv") << "x,y,facet,name,icon,color\n"
                                 << CX << "," << CY << ",0,Ab,shop,#FF8000\n"
                                 << dx << "," << dy << ",0,Edge,town,#FF8000\n";

    const Rgb orange = {255, 128, 0};
    std::vector<uint8_t> first;
    for (int threads : {1, 2, 3}) {
        SCOPED_TRACE(threads);
        const std::string name = "m" + std::to_string(threads) + ".bmp";
        ASSERT_EQ(Render("<MARKERS>m.csv</MARKERS><OUTPUT>" + name + "</OUTPUT>",
                         "--threads " + std::to_string(threads)),
                  0)
            << ReadText(dir / "err.txt");
        std::vector<uint8_t> bytes = ReadAll(dir / name);
        if (first.empty()) {
            first = bytes;
        }
        EXPECT_TRUE(bytes == first);
    }
    const RgbImage image = ReadBmp(dir / "m1.bmp");
    ASSERT_EQ(image.width, plain.width);
    ASSERT_EQ(Render("<MARKERS>m.csv</MARKERS><OUTPUT>m.png</OUTPUT>", ""), 0);
    EXPECT_TRUE(ReadPng(dir / "m.png") == image);

    auto at = [&](int64_t x, int64_t y) {
        const uint8_t* p = image.At(static_cast<int>(x), static_cast<int>(y));
        return Rgb({p[0], p[1], p[2]});
    };
    EXPECT_EQ(at(c.x, c.y), Color(0x40C050));  // the shop's square
    EXPECT_EQ(at(c.x + 5, c.y), Color(0));
    for (int64_t row : {int64_t{1023}, int64_t{1024}}) {  // both sides of the pass edge
        EXPECT_EQ(at(d.x, row), Color(0xE8C070)) << row;
        EXPECT_EQ(CountColour(image, orange, d.x, row, d.x + 40, row), 4 * 3) << row;
    }
    // Each character 3 x 9 pixels of ink in the label's colour (font 3), and nowhere else.
    EXPECT_EQ(CountColour(image, orange, c.x + kLabelGap, c.y - 4, c.x + kLabelGap + 7, c.y + 4),
              2 * 27);
    EXPECT_EQ(CountColour(image, orange, 0, 0, image.width, image.height), 6 * 27);
    // Nothing changed outside the markers' icons and labels.
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            bool near = false;
            for (ImagePoint p : {c, d}) {
                near |= x >= p.x - 6 && x <= p.x + 30 && y >= p.y - 6 && y <= p.y + 6;
            }
            if (!near && memcmp(image.At(x, y), plain.At(x, y), 3) != 0) {
                ADD_FAILURE() << "changed at " << x << " " << y;
                return;
            }
        }
    }
}

// Without fonts.mul the icons are drawn without labels, and one warning says so.
TEST_F(MarkerImageRun, WithoutFontsIconsOnlyAndOneWarning) {
    fonts.clear();
    ASSERT_EQ(Render("<OUTPUT>ref.bmp</OUTPUT>", ""), 0) << ReadText(dir / "err.txt");
    const ImagePoint c = GreenMiddle(ReadBmp(dir / "ref.bmp"));
    std::ofstream(dir / "m.csv") << CX << "," << CY << ",0,Ab,shop,#FF8000\n"
                                 << CX + 2 << "," << CY << ",0,Cd,bank,#FF8000\n";
    ASSERT_EQ(Render("<MARKERS>m.csv</MARKERS><OUTPUT>m.bmp</OUTPUT>", ""), 0);
    const RgbImage image = ReadBmp(dir / "m.bmp");
    EXPECT_EQ(CountColour(image, Color(0x40C050), c.x - 6, c.y - 6, c.x + 6, c.y + 6), 81);
    EXPECT_EQ(CountColour(image, {255, 128, 0}, 0, 0, image.width, image.height), 0);
    std::string log = ReadText(dir / "err.txt");
    const std::string warning =
        "No font in " + dir.path + "/fonts.mul: the markers are drawn without labels";
    EXPECT_NE(log.find(warning), std::string::npos) << log;
    EXPECT_EQ(log.find("No font", log.find(warning) + 1), std::string::npos) << log;
}

}  // namespace
