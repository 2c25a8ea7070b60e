// The web map in a real browser: headless Chromium opens the page of a small flat world
// with one cell of its own colour, shows the rendered pixels and names the cells under
// known points of the window.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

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

// The box around the pixels of the green cell's colour.
void GreenBox(const RgbImage& image, int* x, int* y, int* w, int* h) {
    int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
    for (int py = 0; py < image.height; ++py) {
        for (int px = 0; px < image.width; ++px) {
            const uint8_t* p = image.At(px, py);
            if (p[1] > 200 && p[0] < 50 && p[2] < 50) {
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
        if (RunIn(dir.path, "command -v chromium >/dev/null", nullptr) != 0) {
            GTEST_SKIP() << "chromium is not installed (scripts/deps.sh installs it)";
        }
        WriteWorld(dir);
    }

    int Render(const std::string& output) {
        std::ofstream(dir / "config.xml")
            << "<CONFIG><UO><MINX>" << 8 * BX << "</MINX><MINY>" << 8 * BY << "</MINY><MAXX>"
            << 8 * BX + 15 << "</MAXX><MAXY>" << 8 * BY + 15
            << "</MAXY><MULPATH>.</MULPATH><OUTPUT>" << output << "</OUTPUT><STYLE>"
            << GetParam().style << "</STYLE><DETAIL>0</DETAIL></UO></CONFIG>";
        return RunIn(dir.path, std::string(VARNEL_EXE) + " >/dev/null 2>err.txt", nullptr);
    }

    // Opens the page in a fresh profile; `what` is --screenshot=FILE or --dump-dom.
    std::string Chromium(const std::string& what, const std::string& query) {
        TempDir profile;
        std::string url = "file://" + dir.path + "/map/index.html" + query;
        std::string command =
            "timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic "
            "--no-first-run --disable-background-networking --disable-component-update "
            "--disable-sync --hide-scrollbars --user-data-dir=" +
            profile.path + " --window-size=" + std::to_string(WINDOW_W) + "," +
            std::to_string(WINDOW_H) + " --virtual-time-budget=10000 " + what + " '" + url +
            "' 2>/dev/null";
        std::string out;
        EXPECT_EQ(RunIn(dir.path, command, &out), 0) << command;
        return out;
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

INSTANTIATE_TEST_SUITE_P(
    Projections, WebMapBrowser,
    testing::Values(
        // The green cell in the middle, its neighbour one cell along X (and one back along
        // Y) 44 pixels to the right, one cell back along X half a cell up and left.
        Projection{"isometric", 0, {{0, 0, 0, 0}, {44, 0, 1, -1}, {-22, -22, -1, 0}}},
        // Seen from above, two zooms past the deepest: 4 screen pixels a cell, X to the
        // right and Y down.
        Projection{"radar", 2, {{0, 0, 0, 0}, {4, 0, 1, 0}, {-4, -8, -1, -2}}}),
    [](const testing::TestParamInfo<Projection>& info) { return std::string(info.param.style); });

}  // namespace
