// The web map in a real browser: headless Chromium opens the page of a small flat world
// with one cell of its own colour, shows the rendered pixels and names the cells under
// known points of the window.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "ImageFiles.h"
#include "TestUtil.h"
#include "writer/ArtWriter.h"
#include "writer/MapWriter.h"
#include "writer/TexmapWriter.h"
#include "writer/TileDataWriter.h"

namespace {

const int BX = 100;  // blocks 100..101 by 100..101, flat at altitude 0
const int BY = 100;
const uint16_t TEXTURED = 1;
const uint16_t GREEN = 2;                             // drawn with its land art
const int CELL_X = 8 * BX + 3, CELL_Y = 8 * BY + 11;  // the green cell
const int WINDOW_W = 640, WINDOW_H = 480;

uint16_t Rgb555(int r, int g, int b) {
    return static_cast<uint16_t>(r << 10 | g << 5 | b);
}

void WriteWorld(const TempDir& dir) {
    writer::MapWriter map;
    for (int bx = BX - 1; bx <= BX + 2; ++bx) {
        for (int by = BY - 1; by <= BY + 2; ++by) {
            map.FillBlock(bx, by, TEXTURED, 0);
        }
    }
    map.SetCell(CELL_X, CELL_Y, GREEN, 0);
    map.Write(dir / "map0.mul", dir / "statics0.mul", dir / "staidx0.mul");
    writer::TexmapWriter texmaps;
    texmaps.AddSolid(TEXTURED, 64, Rgb555(10, 20, 30));
    texmaps.Write(dir / "texmaps.mul", dir / "texidx.mul");
    writer::ArtWriter art;
    art.AddLand(TEXTURED, std::vector<uint16_t>(44 * 44, Rgb555(31, 31, 0)));
    art.AddLand(GREEN, std::vector<uint16_t>(44 * 44, Rgb555(0, 31, 0)));
    art.Write(dir / "art.mul", dir / "artidx.mul");
    writer::TileDataWriter().Write(dir / "tiledata.mul");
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

class WebMapBrowser : public testing::Test {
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
            << "</MAXY><MULPATH>.</MULPATH><OUTPUT>" << output
            << "</OUTPUT><DETAIL>0</DETAIL></UO></CONFIG>";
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

TEST_F(WebMapBrowser, ShowsTheRenderedPixelsAndTheCellUnderAPoint) {
    ASSERT_EQ(Render("out.bmp"), 0) << ReadText(dir / "err.txt");
    ASSERT_EQ(Render("map/"), 0) << ReadText(dir / "err.txt");
    RgbImage bmp = ReadBmp(dir / "out.bmp");
    std::string json = ReadText(dir / "map/map.json");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        json, m, std::regex("\"origin\": \\{\"x\": (-?\\d+), \"y\": (-?\\d+)\\}")));
    const int originX = std::stoi(m[1]), originY = std::stoi(m[2]);
    ASSERT_TRUE(std::regex_search(json, m, std::regex("\"max\": (\\d+), \"view\"")));
    const int deepest = std::stoi(m[1]);

    // The green cell's centre, placed by map.json's origin, is green in the image.
    const int px = originX + 22 * (CELL_X - CELL_Y), py = originY + 22 * (CELL_X + CELL_Y + 1);
    ASSERT_TRUE(px >= 0 && py >= 0 && px < bmp.width && py < bmp.height) << px << "," << py;
    const uint8_t* green = bmp.At(px, py);
    ASSERT_TRUE(green[1] > 200 && green[0] < 50 && green[2] < 50);

    // The view in the address puts the cell's centre in the middle of the window at the
    // deepest zoom. Where exactly depends on the browser's window, so the green cell is
    // looked for: around it, the screen shows the image's pixels.
    std::string view = "#" + std::to_string(deepest) + "/" + std::to_string(CELL_X) + ".5/" +
                       std::to_string(CELL_Y) + ".5";
    Chromium("--screenshot=" + dir / "shot.png", view);
    RgbImage shot = ReadPng(dir / "shot.png");
    ASSERT_GT(shot.width, 200);
    ASSERT_GT(shot.height, 200);
    int sx, sy, sw, sh, bx, by, bw, bh;
    GreenBox(shot, &sx, &sy, &sw, &sh);
    GreenBox(bmp, &bx, &by, &bw, &bh);
    ASSERT_EQ(sw, bw);
    ASSERT_EQ(sh, bh);
    EXPECT_LT(std::abs(sx + sw / 2 - shot.width / 2), 100);  // about the middle
    int differing = 0;
    for (int dy = -60; dy <= 60; ++dy) {
        for (int dx = -60; dx <= 60; ++dx) {
            const uint8_t* s = shot.At(sx + dx, sy + dy);
            const uint8_t* b = bmp.At(bx + dx, by + dy);
            differing +=
                std::abs(s[0] - b[0]) > 2 || std::abs(s[1] - b[1]) > 2 || std::abs(s[2] - b[2]) > 2;
        }
    }
    EXPECT_EQ(differing, 0);

    // The readout for a point of the view: the green cell in the middle, its neighbour
    // one cell along X (and one back along Y) 44 pixels to the right, one cell back along X
    // half a cell up and left.
    struct Probe {
        int dx, dy;
        std::string cell;
    } const probes[] = {
        {0, 0, std::to_string(CELL_X) + ", " + std::to_string(CELL_Y)},
        {44, 0, std::to_string(CELL_X + 1) + ", " + std::to_string(CELL_Y - 1)},
        {-22, -22, std::to_string(CELL_X - 1) + ", " + std::to_string(CELL_Y)},
    };
    for (const Probe& p : probes) {
        std::string dom = Chromium(
            "--dump-dom", "?cursor=" + std::to_string(p.dx) + "," + std::to_string(p.dy) + view);
        EXPECT_NE(dom.find(">Cell " + p.cell + "<"), std::string::npos) << p.dx << "," << p.dy;
    }
}

}  // namespace
