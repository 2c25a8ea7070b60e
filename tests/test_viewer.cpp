// The interactive view: the cell under the mouse, the back buffer filled from the blocks
// around the view, and the varnel-view program run under a virtual display.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>

#include "CapturedLog.h"
#include "TestUtil.h"
#include "base/Config.h"
#include "legacy/Game.h"
#include "legacy/ViewBuffer.h"
#include "renderer/draw/Renderer.h"
#include "writer/ArtWriter.h"
#include "writer/MapWriter.h"
#include "writer/TexmapWriter.h"

namespace {

const uint16_t GREEN = 0x03E0;
const uint16_t RED = 0x7C00;

// A flat green world of blocks (from..to)^2 with one red cell, ground textures and land
// art for both tiles.
void WriteWorld(const TempDir& dir, int from, int to, int redX, int redY) {
    writer::MapWriter map;
    for (int bx = from; bx <= to; ++bx) {
        for (int by = from; by <= to; ++by) {
            map.FillBlock(bx, by, 3, 0);
        }
    }
    map.SetCell(redX, redY, 4, 0);
    map.Write(dir / "map0.mul", dir / "statics0.mul", dir / "staidx0.mul");
    writer::TexmapWriter tex;
    tex.AddSolid(3, 64, GREEN);
    tex.AddSolid(4, 64, RED);
    tex.Write(dir / "texmaps.mul", dir / "texidx.mul");
    writer::ArtWriter art;
    art.AddLand(3, std::vector<uint16_t>(44 * 44, GREEN));
    art.AddLand(4, std::vector<uint16_t>(44 * 44, RED));
    art.Write(dir / "art.mul", dir / "artidx.mul");
}

// Settings the view depends on, put back to their defaults afterwards.
class ViewSettings : public ::testing::Test {
protected:
    void SetUp() override {
        nConfig::width = 640;
        nConfig::height = 480;
    }
    void TearDown() override {
        pGame.DeInit();
        nConfig::ResetDefaults();
    }
};

struct Cell {
    int x, y;
    bool operator==(const Cell& o) const { return x == o.x && y == o.y; }
};
std::ostream& operator<<(std::ostream& out, const Cell& c) {
    return out << "(" << c.x << "," << c.y << ")";
}

Cell CellAt(const Renderer& r, int x, int y) {
    Cell c;
    ViewCell(r, x, y, &c.x, &c.y);
    return c;
}

TEST_F(ViewSettings, CellUnderTheMouse) {
    Renderer r;
    ASSERT_TRUE(r.Init());
    r.TeleportTo(1500, 1000);  // block (187, 125)
    struct Case {
        int x, y;
        Cell cell;
    } cases[] = {
        {320, 240, {1500, 1004}},  // the middle of the view block
        {342, 262, {1501, 1004}},  // one cell step along x: right and down
        {298, 262, {1500, 1005}},  // along y: left and down
        {320, 284, {1501, 1005}},  // both: straight down
        {320, 196, {1499, 1003}},      {320 + 21, 240, {1500, 1004}},  // still inside the diamond
        {320 + 23, 240, {1501, 1003}},                                 // the right corner is passed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CellAt(r, c.x, c.y), c.cell) << c.x << "," << c.y;
    }
}

// Scrolling moves the view over the world: the cell under a world point stays the same when
// the view moves by whole scroll steps, across block steps of the view block too.
TEST_F(ViewSettings, CellsFollowTheScroll) {
    Renderer r;
    ASSERT_TRUE(r.Init());
    r.TeleportTo(800, 800);
    Cell before = CellAt(r, 320, 240);
    int x = 320, y = 240;
    const int steps[][2] = {{150, 0}, {150, 0}, {150, 0}, {0, -150}, {0, -150}, {-100, 120}};
    for (const auto& step : steps) {
        r.Scroll(step[0], step[1]);
        x -= step[0];
        y -= step[1];
        ASSERT_EQ(CellAt(r, x, y), before) << r.blockX << "," << r.blockY;
    }
    // One block step along each diagonal was taken: (+1, -1), then (-1, -1).
    EXPECT_EQ(r.blockX, 100);
    EXPECT_EQ(r.blockY, 98);
}

uint16_t BackPixel(const SDL_Surface* s, int x, int y) {
    return reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(s->pixels) +
                                             y * s->pitch)[x];
}
int Red(uint16_t v) {
    return (v >> 10) & 31;
}
int Green(uint16_t v) {
    return (v >> 5) & 31;
}

TEST_F(ViewSettings, BackBufferHoldsTheBlocksAroundTheView) {
    CapturedLog log;
    TempDir dir;
    WriteWorld(dir, 5, 15, 84, 84);  // view block (10, 10), its middle cell red
    nConfig::mulpath = dir.path;
    nConfig::width = 1200;  // a back buffer wider than one 1024-pixel drawing area
    nConfig::startx = nConfig::starty = 80;
    ASSERT_TRUE(pGame.Init());
    Renderer* r = pGame.GetRenderer();
    ASSERT_EQ(r->backBuffer->w, 9 * 176);
    FillBackBuffer(r);
    const SDL_Surface* b = r->backBuffer;
    const int cx = r->scrollX + 600, cy = r->scrollY + 240;
    EXPECT_EQ(CellAt(*r, 600, 240), (Cell{84, 84}));
    uint16_t middle = BackPixel(b, cx, cy);
    EXPECT_GT(Red(middle), 20);
    EXPECT_LT(Green(middle), 10);
    uint16_t beside = BackPixel(b, cx + 66, cy);
    EXPECT_GT(Green(beside), 20);
    EXPECT_LT(Red(beside), 10);
    // The whole middle row is ground, beyond the first 1024 pixels too.
    int ground = 0;
    for (int x = 0; x < b->w; ++x) {
        ground += Green(BackPixel(b, x, cy)) > 20 || Red(BackPixel(b, x, cy)) > 20;
    }
    EXPECT_GE(ground, b->w - 2);
    EXPECT_GT(Green(BackPixel(b, b->w - 10, cy)), 20);
}

bool HaveXvfb() {
    return std::system("command -v xvfb-run >/dev/null 2>&1") == 0;
}

// The sample world of the virtual display's runs, viewed in a window of 320 x 240.
void WriteViewedWorld(const TempDir& dir) {
    WriteWorld(dir, 8, 14, 92, 92);
    // The view starts on the block of the area's centre (90, 90): block (11, 11).
    std::ofstream(dir / "config.xml")
        << "<CONFIG><GFX><WIDTH>320</WIDTH><HEIGHT>240</HEIGHT></GFX><UO><MINX>80</MINX>"
        << "<MINY>80</MINY><MAXX>100</MAXX><MAXY>100</MAXY><MULPATH>.</MULPATH></UO></CONFIG>";
    // Under the leak checker, what the X client library keeps until exit is not ours.
    std::ofstream(dir / "lsan.supp") << "leak:libX11.so\n";
}

// Runs `command` under a virtual display in `dir`, its standard error in err.txt. xvfb-run
// -a can lose the race for a display number to another virtual display starting at the same
// moment; that is the machine's trouble, not the viewer's: the run is tried again.
int RunUnderXvfb(const TempDir& dir, const std::string& command, std::string* out) {
    const std::string full =
        "LSAN_OPTIONS=suppressions=lsan.supp xvfb-run -a -s '-screen 0 "
        "640x480x24' " +
        command + " 2>err.txt";
    int status = -1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        out->clear();
        status = RunIn(dir.path, full, out);
        std::string err = ReadText(dir / "err.txt");
        if (err.find("Couldn't open X11 display") == std::string::npos &&
            err.find("cannot be opened") == std::string::npos) {
            break;
        }
    }
    return status;
}

// Without an X display the viewer says so and ends at once with status 1: no falling back to
// drawing in the terminal, whose drivers are refused when named too.
TEST(Viewer, RefusesToStartWithoutADisplay) {
    TempDir dir;
    std::ofstream(dir / "config.xml") << "<CONFIG><UO><MULPATH>.</MULPATH></UO></CONFIG>";
    const struct {
        const char* env;
        const char* reason;
    } cases[] = {
        {"env -u DISPLAY -u SDL_VIDEODRIVER", "(DISPLAY is not set)"},
        {"env -u DISPLAY SDL_VIDEODRIVER=aalib", "(SDL_VIDEODRIVER=aalib draws in the terminal)"},
        {"env DISPLAY=:0 SDL_VIDEODRIVER=caca", "(SDL_VIDEODRIVER=caca draws in the terminal)"},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        std::string out;
        int status = RunIn(
            dir.path,
            std::string(c.env) + " timeout -s KILL 10 " + VARNEL_VIEW_EXE + " </dev/null 2>err.txt",
            &out);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(status, 1) << c.env;
        EXPECT_EQ(ReadText(dir / "err.txt"),
                  std::string("No display: varnel-view needs an X display ") + c.reason + "\n")
            << c.env;
        EXPECT_EQ(out, "") << c.env;
        EXPECT_LT(took.count(), 1.0) << c.env;
    }
}

// In a window, Ctrl-C and a termination request end the view within a second, as the
// signal ends a program (status 128 + the signal's number in a shell), even when started in
// the background, where the shell has it ignore Ctrl-C. A watchdog ends a view that goes on.
TEST(Viewer, StopSignalsQuitTheWindow) {
    if (!HaveXvfb()) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    TempDir dir;
    WriteViewedWorld(dir);
    for (const char* signal : {"INT", "TERM"}) {
        std::ofstream(dir / "stop.sh")
            << VARNEL_VIEW_EXE << " & pid=$!\nsleep 2\n"
            << "(sleep 3; kill -KILL $pid 2>/dev/null) & dog=$!\n"
            << "start=$(date +%s%N); kill -" << signal << " $pid; wait $pid; status=$?\n"
            << "end=$(date +%s%N); kill $dog 2>/dev/null\n"
            << "echo $status $(( (end - start) / 1000000 ))\n";
        std::string out;
        ASSERT_EQ(RunUnderXvfb(dir, "sh stop.sh", &out), 0) << ReadText(dir / "err.txt");
        std::vector<int> ended = Captured(out, "(\\d+) (\\d+)\n$");
        ASSERT_EQ(ended.size(), 2u) << out;
        EXPECT_EQ(ended[0], 128 + (std::string(signal) == "INT" ? SIGINT : SIGTERM)) << signal;
        EXPECT_LT(ended[1], 1000) << signal << ": milliseconds to quit";
    }
}

// The viewer opens a window on a virtual display, draws the configured world and quits by
// itself after a few frames, leaving the last frame in a snapshot.
TEST(Viewer, StartsDrawsAndQuitsUnderAVirtualDisplay) {
    if (!HaveXvfb()) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    TempDir dir;
    WriteViewedWorld(dir);
    std::string out;
    int status = RunUnderXvfb(
        dir,
        std::string("env VARNEL_VIEW_FRAMES=5 VARNEL_VIEW_SNAPSHOT=shot.bmp ") + VARNEL_VIEW_EXE,
        &out);
    ASSERT_EQ(status, 0) << ReadText(dir / "err.txt");
    EXPECT_EQ(out, "");
    SDL_Surface* shot = SDL_LoadBMP((dir / "shot.bmp").c_str());
    ASSERT_NE(shot, nullptr) << ReadText(dir / "err.txt");
    EXPECT_EQ(shot->w, 320);
    EXPECT_EQ(shot->h, 240);
    auto rgb = [&](int x, int y) {
        Uint32 v = 0;
        memcpy(
            &v,
            static_cast<uint8_t*>(shot->pixels) + y * shot->pitch + x * shot->format->BytesPerPixel,
            shot->format->BytesPerPixel);
        Uint8 red, green, blue;
        SDL_GetRGB(v, shot->format, &red, &green, &blue);
        return std::array<int, 2>{red, green};
    };
    EXPECT_GT(rgb(160, 120)[0], 160);  // the red cell in the middle
    EXPECT_LT(rgb(160, 120)[1], 80);
    EXPECT_GT(rgb(160 + 66, 120)[1], 160);  // green ground beside it
    SDL_FreeSurface(shot);
}

}  // namespace
