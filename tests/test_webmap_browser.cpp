// The web map in a real browser: headless Chromium opens the page of a small flat world
// with one cell of its own colour, shows the rendered pixels and names the cells under
// known points of the window.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "Browser.h"
#include "ImageFiles.h"
#include "TestUtil.h"
#include "WorldTestUtil.h"
#include "writer/RadarColWriter.h"

namespace {

const int BX = 100;  // blocks 100..101 by 100..101, flat at altitude 0
const int BY = 100;
const uint16_t GREEN = FlatWorld::UNTEXTURED;         // drawn with its green land art
const int CELL_X = 8 * BX + 3, CELL_Y = 8 * BY + 11;  // the green cell
const int WINDOW_W = 640, WINDOW_H = 480;

// The flat world with its green cell; on the radar map the land is (10, 20, 30) and the
// green cell green.
void WriteWorld(const TempDir& dir) {
    FlatWorld world(BX, BY);
    world.map.SetCell(CELL_X, CELL_Y, GREEN, 0);
    world.Write(dir);
    writer::RadarColWriter colors;
    colors.SetLand(FlatWorld::TEXTURED, Rgb555(10, 20, 30));
    colors.SetLand(GREEN, Rgb555(0, 31, 0));
    colors.Write(dir / "radarcol.mul");
}

// The image pixel at DETAIL 0 that holds the middle of cell (x, y), as map.json's
// projection places it; (-1, -1) when map.json lacks the projection's fields.
std::pair<int, int> CellMiddle(const std::string& json, int x, int y) {
    const std::string pair = "\\{\"x\": (-?\\d+), \"y\": (-?\\d+)\\}";
    if (json.find("\"projection\": \"radar\"") != std::string::npos) {
        std::vector<int> first = Captured(json, "\"firstCell\": " + pair);
        std::vector<int> per = Captured(json, "\"cellsPerPixel\": (\\d+)");
        if (first.size() != 2 || per.size() != 1 || per[0] != 1) {
            return {-1, -1};
        }
        return {x - first[0], y - first[1]};
    }
    if (json.find("\"projection\": \"isometric\"") == std::string::npos) {
        return {-1, -1};
    }
    std::vector<int> origin = Captured(json, "\"origin\": " + pair);
    std::vector<int> step = Captured(json, "\"cellStep\": (\\d+)");
    if (origin.size() != 2 || step.size() != 1) {
        return {-1, -1};
    }
    return {origin[0] + step[0] * (x - y), origin[1] + step[0] * (x + y + 1)};
}

bool IsGreen(const uint8_t* p) {
    return p[1] > 200 && p[0] < 50 && p[2] < 50;
}

// The box around the pixels of a colour (w and h 0 or less when there are none).
template <typename Colour>
void ColourBox(const RgbImage& image, Colour colour, int* x, int* y, int* w, int* h) {
    int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
    for (int py = 0; py < image.height; ++py) {
        for (int px = 0; px < image.width; ++px) {
            const uint8_t* p = image.At(px, py);
            if (colour(p)) {
                x0 = std::min(x0, px);
                y0 = std::min(y0, py);
                x1 = std::max(x1, px);
                y1 = std::max(y1, py);
            }
        }
    }
    *x = x0;
    *y = y0;
    *w = x1 - x0 + 1;
    *h = y1 - y0 + 1;
}

// The box around the pixels of the green cell's colour.
void GreenBox(const RgbImage& image, int* x, int* y, int* w, int* h) {
    ColourBox(image, IsGreen, x, y, w, h);
}

// A point `dx`, `dy` screen pixels from the middle of the view, and the cell it shows,
// `cellDx`, `cellDy` from the green cell.
struct Probe {
    int dx, dy;
    int cellDx, cellDy;
};

// One projection: its STYLE, the zooms past the deepest at which the readout is probed
// (so that the probed points lie well inside their cells) and the probes.
struct Projection {
    const char* style;
    int magnify;
    std::vector<Probe> probes;
};

std::ostream& operator<<(std::ostream& out, const Projection& p) {
    return out << p.style;
}

class WebMapBrowser : public testing::TestWithParam<Projection> {
protected:
    void SetUp() override {
        if (!ChromiumInstalled()) {
            GTEST_SKIP() << "chromium is not installed (scripts/deps.sh installs it)";
        }
        WriteWorld(dir);
    }

    // Renders the two blocks' area; `keys` are further settings.
    int Render(const std::string& output, const std::string& keys = "") {
        std::ofstream(dir / "config.xml")
            << "<CONFIG><UO><MINX>" << 8 * BX << "</MINX><MINY>" << 8 * BY << "</MINY><MAXX>"
            << 8 * BX + 15 << "</MAXX><MAXY>" << 8 * BY + 15
            << "</MAXY><MULPATH>.</MULPATH><OUTPUT>" << output << "</OUTPUT><STYLE>"
            << GetParam().style << "</STYLE><DETAIL>0</DETAIL>" << keys << "</UO></CONFIG>";
        return RunIn(dir.path, std::string(VARNEL_EXE) + " >/dev/null 2>err.txt", nullptr);
    }

    // The deepest zoom of the map rendered into map/.
    int Deepest() {
        std::vector<int> zoom =
            Captured(ReadText(dir / "map/map.json"), "\"max\": (\\d+), \"view\"");
        return zoom.size() == 1 ? zoom[0] : -1;
    }

    // A screenshot of the page with `query` (and the view in the address).
    RgbImage Screenshot(const std::string& query) {
        Chromium("--screenshot=" + dir / "shot.png", query);
        return ReadPng(dir / "shot.png");
    }

    // Opens the page in a fresh profile; `what` is --screenshot=FILE or --dump-dom.
    std::string Chromium(const std::string& what, const std::string& query) {
        return RunChromium(dir.path, "file://" + dir.path + "/map/index.html" + query, what,
                           WINDOW_W, WINDOW_H);
    }

    TempDir dir;
};

TEST_P(WebMapBrowser, ShowsTheRenderedPixelsAndTheCellUnderAPoint) {
    ASSERT_EQ(Render("out.bmp"), 0) << ReadText(dir / "err.txt");
    ASSERT_EQ(Render("map/"), 0) << ReadText(dir / "err.txt");
    RgbImage bmp = ReadBmp(dir / "out.bmp");
    std::string json = ReadText(dir / "map/map.json");
    EXPECT_NE(json.find(std::string("\"projection\": \"") + GetParam().style + "\""),
              std::string::npos)
        << json;
    std::vector<int> zoom = Captured(json, "\"max\": (\\d+), \"view\"");
    ASSERT_EQ(zoom.size(), 1u) << json;
    const int deepest = zoom[0];

    // The green cell's middle, placed by map.json, is green in the image.
    const auto [px, py] = CellMiddle(json, CELL_X, CELL_Y);
    ASSERT_TRUE(px >= 0 && py >= 0 && px < bmp.width && py < bmp.height) << px << "," << py;
    const uint8_t* green = bmp.At(px, py);
    ASSERT_TRUE(green[1] > 200 && green[0] < 50 && green[2] < 50);

    // The view in the address puts the cell's middle in the middle of the window at the
    // deepest zoom. Where exactly depends on the browser's window, so the green cell is
    // looked for: around it, the screen shows the image's pixels.
    const std::string cell = "/" + std::to_string(CELL_X) + ".5/" + std::to_string(CELL_Y) + ".5";
    Chromium("--screenshot=" + dir / "shot.png", "#" + std::to_string(deepest) + cell);
    RgbImage shot = ReadPng(dir / "shot.png");
    ASSERT_GT(shot.width, 200);
    ASSERT_GT(shot.height, 200);
    int sx, sy, sw, sh, bx, by, bw, bh;
    GreenBox(shot, &sx, &sy, &sw, &sh);
    GreenBox(bmp, &bx, &by, &bw, &bh);
    ASSERT_EQ(sw, bw);
    ASSERT_EQ(sh, bh);
    EXPECT_LT(std::abs(sx + sw / 2 - shot.width / 2), 100);  // about the middle
    int differing = 0, compared = 0;
    for (int dy = std::max(-60, -by); dy <= std::min(60, bmp.height - 1 - by); ++dy) {
        for (int dx = std::max(-60, -bx); dx <= std::min(60, bmp.width - 1 - bx); ++dx) {
            const uint8_t* s = shot.At(sx + dx, sy + dy);
            const uint8_t* b = bmp.At(bx + dx, by + dy);
            differing +=
                std::abs(s[0] - b[0]) > 2 || std::abs(s[1] - b[1]) > 2 || std::abs(s[2] - b[2]) > 2;
            ++compared;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GE(compared, 16 * 16);

    // The readout for points of the view.
    const std::string view = "#" + std::to_string(deepest + GetParam().magnify) + cell;
    for (const Probe& p : GetParam().probes) {
        std::string dom = Chromium(
            "--dump-dom", "?cursor=" + std::to_string(p.dx) + "," + std::to_string(p.dy) + view);
        std::string name =
            std::to_string(CELL_X + p.cellDx) + ", " + std::to_string(CELL_Y + p.cellDy);
        EXPECT_NE(dom.find(">Cell " + name + "<"), std::string::npos) << p.dx << "," << p.dy;
    }
}

// The markers' world: the green cell and its east, south and south-east neighbours raised
// to altitude 10, so that the green cell lies flat, lifted 40 pixels in the isometric view.
const int RAISED = 10;
const int SEA_X = CELL_X + 4, SEA_Y = CELL_Y - 6;  // a marker on flat ground

void WriteMarkersWorld(const TempDir& dir) {
    FlatWorld world(BX, BY);
    world.map.SetCell(CELL_X, CELL_Y, GREEN, RAISED);
    for (auto [dx, dy] : {std::pair<int, int>{1, 0}, {0, 1}, {1, 1}}) {
        world.map.SetCell(CELL_X + dx, CELL_Y + dy, FlatWorld::TEXTURED, RAISED);
    }
    world.Write(dir);
    const std::string cell = std::to_string(CELL_X) + " " + std::to_string(CELL_Y);
    std::ofstream(dir / "a.csv") << "x,y,facet,name,icon,color\n"
                                 << CELL_X << "," << CELL_Y << ",0,Green Hill,point,white\n"
                                 << SEA_X << "," << SEA_Y << ",0,\"Sea Gate\",moongate,blue\n";
    std::ofstream(dir / "b.txt") << "3\n+point: " << cell << " 0 Green Hill\n";
    std::ofstream(dir / "c.xml") << "<Markers><Marker Name=\"Green Hill\" Icon=\"point\" X=\""
                                 << CELL_X << "\" Y=\"" << CELL_Y << "\" Facet=\"0\"/></Markers>";
}

bool IsMagenta(const uint8_t* p) {
    return p[0] > 200 && p[1] < 60 && p[2] > 200;
}

bool IsGridYellow(const uint8_t* p) {
    return p[0] > 150 && p[1] > 150 && p[2] < 100;
}

// Twice the middle of a box, so that halves stay whole.
std::pair<int, int> DoubleMiddle(int x, int y, int w, int h) {
    return {2 * x + w, 2 * y + h};
}

// Markers of each format stand where the tiles show their cell, at the deepest zoom of
// the isometric view and two past it on the radar map; the layer switches hide them;
// the search box goes to a marker and to a typed cell; the grid lies on block edges.
TEST_P(WebMapBrowser, MarkersStandOnTheirCellsAndTheSearchAndGridFindTheirPlaces) {
    WriteMarkersWorld(dir);
    ASSERT_EQ(Render("map/", "<MARKERS>a.csv;b.txt;c.xml</MARKERS>"), 0)
        << ReadText(dir / "err.txt");
    const int zoom = Deepest() + GetParam().magnify;
    const std::string view = "#0/" + std::to_string(zoom) + "/" + std::to_string(CELL_X) + ".5/" +
                             std::to_string(CELL_Y) + ".5";
    int x, y, w, h;
    RgbImage bare = Screenshot("?toggle=a.csv,b.txt,c.xml" + view);
    ColourBox(bare, IsMagenta, &x, &y, &w, &h);
    EXPECT_LE(w, 0) << "a hidden marker is drawn";
    GreenBox(bare, &x, &y, &w, &h);
    ASSERT_GT(w, 0);
    const auto cell = DoubleMiddle(x, y, w, h);
    for (const char* shown : {"a.csv", "b.txt", "c.xml"}) {
        std::string hidden;
        for (const char* file : {"a.csv", "b.txt", "c.xml"}) {
            hidden += file == shown ? "" : std::string(hidden.empty() ? "" : ",") + file;
        }
        RgbImage shot = Screenshot("?toggle=" + hidden + view);
        ColourBox(shot, IsMagenta, &x, &y, &w, &h);
        ASSERT_GT(w, 0) << shown;
        const auto marker = DoubleMiddle(x, y, w, h);
        EXPECT_LE(std::abs(marker.first - cell.first), 2) << shown;
        EXPECT_LE(std::abs(marker.second - cell.second), 2) << shown;
    }

    // Search: a part of a name in any case, then two numbers; the cell under the middle of
    // the view is named, and so is the marker under it.
    std::string dom = Chromium("--dump-dom", "?search=sea%20g&cursor=0,0");
    const std::string sea = std::to_string(SEA_X) + ", " + std::to_string(SEA_Y);
    EXPECT_NE(dom.find(">Cell " + sea + "<"), std::string::npos);
    EXPECT_NE(dom.find(">Sea Gate</div>"), std::string::npos);
    dom = Chromium("--dump-dom", "?search=" + std::to_string(CELL_X + 2) + "%2C" +
                                     std::to_string(CELL_Y + 1) + "&cursor=0,0");
    const std::string typed = std::to_string(CELL_X + 2) + ", " + std::to_string(CELL_Y + 1);
    EXPECT_NE(dom.find(">Cell " + typed + "<"), std::string::npos);
}

TEST_P(WebMapBrowser, GridLinesLieOnBlockEdges) {
    ASSERT_EQ(Render("map/"), 0) << ReadText(dir / "err.txt");
    const int zoom = Deepest() + GetParam().magnify;
    const std::string view = "#0/" + std::to_string(zoom) + "/" + std::to_string(CELL_X) + ".5/" +
                             std::to_string(CELL_Y) + ".5";
    RgbImage plain = Screenshot(view);
    RgbImage grid = Screenshot("?toggle=Grid" + view);
    int x, y, w, h;
    GreenBox(plain, &x, &y, &w, &h);
    ASSERT_GT(w, 0);
    // Points in cells from the green cell's middle: on the block edges X = 8 BX and
    // X = 8 BX + 8, and one between them.
    const double west = 8 * BX - (CELL_X + 0.5);
    const struct {
        double dx, dy;
        bool onLine;
    } points[] = {{west, 0, true}, {west, 1.5, true}, {west + 8, -1, true}, {west + 2, 3, false}};
    const bool radar = std::string(GetParam().style) == "radar";
    const double mx = x + w / 2.0, my = y + h / 2.0;
    for (const auto& p : points) {
        // Radar two zooms past the deepest: 4 screen pixels a cell; isometric: 22 pixels
        // right and down for X, left and down for Y.
        double sx = radar ? mx + 4 * p.dx : mx + 22 * (p.dx - p.dy);
        double sy = radar ? my + 4 * p.dy : my + 22 * (p.dx + p.dy);
        bool yellow = false;
        for (int ny = -1; ny <= 1; ++ny) {
            for (int nx = -1; nx <= 1; ++nx) {
                yellow = yellow || IsGridYellow(grid.At(static_cast<int>(sx) + nx,
                                                        static_cast<int>(sy) + ny));
            }
        }
        EXPECT_EQ(yellow, p.onLine) << p.dx << "," << p.dy;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Projections, WebMapBrowser,
    testing::Values(
        // The green cell in the middle, its neighbour one cell along X (and one back along
        // Y) 44 pixels to the right, one cell back along X half a cell up and left.
        Projection{"isometric", 0, {{0, 0, 0, 0}, {44, 0, 1, -1}, {-22, -22, -1, 0}}},
        // Seen from above, two zooms past the deepest: 4 screen pixels a cell, X to the
        // right and Y down.
        Projection{"radar", 2, {{0, 0, 0, 0}, {4, 0, 1, 0}, {-4, -8, -1, -2}}}),
    [](const testing::TestParamInfo<Projection>& tested) {
        return std::string(tested.param.style);
    });

}  // namespace
