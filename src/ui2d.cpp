// Batch driver: renders the configured area into one 24-bit BMP, pass by pass.
#include <SDL.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "BatchPasses.h"
#include "BitmapOutput.h"
#include "Config.h"
#include "Debug.h"
#include "Game.h"
#include "RadarPasses.h"
#include "RunOptions.h"
#include "loaders/ArtLoader.h"
#include "loaders/RadarColLoader.h"
#include "loaders/UOMap.h"
#include "platform/Platform.h"
#include "platform/Signals.h"
#include "renderer/RadarMap.h"
#include "renderer/Renderer.h"
#include "renderer/SDLEvent.h"
#include "renderer/SDLScreen.h"

namespace {

const size_t ZERO_BUFFER_SIZE = 3145728;  // 3 MiB: pre-fill writes where the file cannot be sized
// WinMain returns these values as the status of the process, so a completed run ends with -1, not
// 0.
const int RUN_COMPLETED = -1;
const int RUN_FAILED = 1;

// A DETAIL out of range does not stop the run: -3 becomes 0 and 14 becomes 10, each with a warning
// in the log.
int ClampDetail(int detail) {
    if (detail >= 0 && detail <= 10) {
        return detail;
    }
    int clamped = detail < 0 ? 0 : 10;
    std::string message =
        "DETAIL " + std::to_string(detail) + " is outside 0..10; using " + std::to_string(clamped);
    VLOG(message.c_str(), LEVEL_WARNING);
    return clamped;
}

void LogFileError(const char* what, const std::string& path) {
    std::string message = std::string(what) + " " + path;
    VLOG(message.c_str(), LEVEL_ERROR);
}

// An interrupted image is incomplete: it is not left behind looking like a finished one.
void DiscardInterrupted(BitmapFile& out) {
    // Discard is called while the message is put together, because its result decides whether the
    // log says the image was deleted or is still there.
    std::string message =
        "Interrupted by signal " + std::to_string(platform::StopSignal()) +
        (out.Discard() ? "; the incomplete image was deleted: " : "; the image is incomplete: ") +
        out.Path();
    VLOG(message.c_str(), LEVEL_ERROR);
}

// Draws every pass of the image into the file.
using PassesFn = std::function<PassesResult(const PassGeometry&, BitmapFile&)>;

// The size check and the zero buffer come before the output file is opened, so a failure in either
// leaves a file already at that path untouched. From then on each step must succeed before the
// next one starts, and only a successful Close yields RUN_COMPLETED.
int WriteImage(int fullWidth, int fullHeight, int detail, const PassesFn& drawPasses) {
    PassGeometry g = ComputeGeometry(fullWidth, fullHeight, detail);
    // A negative width or height is refused here whatever FitsBmp makes of the geometry computed
    // from it.
    if (fullWidth < 0 || fullHeight < 0 || !FitsBmp(g)) {
        std::string message = "The area of " + std::to_string(fullWidth) + " x " +
                              std::to_string(fullHeight) +
                              " pixels is too large for a BMP file; choose a smaller area or a "
                              "higher DETAIL";
        VLOG(message.c_str(), LEVEL_ERROR);
        return RUN_FAILED;
    }
    std::vector<uint8_t> zeros;
    try {
        zeros.assign(ZERO_BUFFER_SIZE, 0);
    } catch (const std::bad_alloc&) {
        VLOG("Out of Memory for the output buffer", LEVEL_ERROR);
        return RUN_FAILED;
    }
    printf("Creating Bitmap (%i/%i) %u bytes....\n", g.width, g.height,
           static_cast<unsigned>(g.dataSize));
    BitmapFile out;
    if (!out.Create(nConfig::output)) {
        LogFileError("Unable to open the output file", nConfig::output);
        return RUN_FAILED;
    }
    // The header and the full size of the pixel data are in place before the first pass draws.
    if (!out.WriteHeaderAndZeros(MakeBmpHeader(g), g.dataSize, zeros)) {
        LogFileError("Unable to write the output file", nConfig::output);
        return RUN_FAILED;
    }
    // Only Written goes on to Close. A failed write is logged and the file is not discarded here,
    // while an interrupted run goes through DiscardInterrupted.
    switch (drawPasses(g, out)) {
        case PassesResult::Written:
            break;
        case PassesResult::WriteFailed:
            LogFileError("Unable to write the output file", out.Path());
            return RUN_FAILED;
        case PassesResult::Interrupted:
            DiscardInterrupted(out);
            return RUN_FAILED;
    }
    // Buffered output may fail only when it is flushed at closing, so the result counts as much as
    // that of any write.
    if (!out.Close()) {
        LogFileError("Unable to write the output file", nConfig::output);
        return RUN_FAILED;
    }
    return RUN_COMPLETED;
}

// Without its map files nothing of the world can be drawn: better no image than a black one.
bool MapSourceUsable() {
    // The cast gives null both when there is no map loader and when it is of another type. The
    // message then names map0.mul, as there is no loader to ask.
    const UOMapLoader* map = dynamic_cast<const UOMapLoader*>(pMapLoader);
    if (map && map->GetMissingFile().empty()) {
        return true;
    }
    std::string missing = map ? map->GetMissingFile() : std::string("map0.mul");
    LogFileError("Cannot render without the map file", missing);
    return false;
}

// Measures the area, sets up the pass surface and writes the image.
int RenderArea(int detail) {
    Renderer* renderer = pGame.GetRenderer();
    if (renderer) {
        renderer->SetStreaming(true);
        renderer->RecalcHeight();
    }
    // The full image size has to be saved here, because the next lines overwrite the configured
    // width and height with the size of a single pass.
    int fullWidth = nConfig::width;
    int fullHeight = nConfig::height;
    nConfig::width = PASS_SIZE;
    nConfig::height = PASS_SIZE;
    if (!SDLscreen->Init(PASS_SIZE, PASS_SIZE, 32)) {
        return RUN_FAILED;
    }
    // Installed before WriteImage creates the file, so that a stop signal during the passes can
    // come back as Interrupted and the partial image be dealt with.
    platform::InstallStopHandlers();
    return WriteImage(fullWidth, fullHeight, detail,
                      [renderer](const PassGeometry& g, BitmapFile& out) {
                          return RenderPasses(g, renderer, out, PassThreads());
                      });
}

// Cells from `min` to `max` inclusive; 0 when max < min, at most the largest int.
int CellSpan(int min, int max) {
    // The sum is done in 64 bits, as int would overflow on wide ranges. Cells 10..19 give 10,
    // 10..9 gives 0, 10..5 gives -4 and so 0, and a span above INT_MAX is cut to INT_MAX.
    int64_t span = int64_t{max} - min + 1;
    return static_cast<int>(span < 0 ? 0 : span > INT_MAX ? INT_MAX : span);
}

// The flat map of the configured cells (MINX..MAXX, MINY..MAXY exactly), drawn straight
// from the map source: no projection, no drawing surface.
int RenderRadar(int detail, bool shade) {
    std::string path = Game::JoinablePath(nConfig::mulpath) + "radarcol.mul";
    // The colour file is opened first, so that a missing one ends the run before any output file
    // is created.
    cRadarColLoader colors(path);
    if (!colors.IsOpen()) {
        LogFileError("Cannot draw a radar map without the radar colour file", path);
        return RUN_FAILED;
    }
    int fullWidth = CellSpan(nConfig::minx, nConfig::maxx);
    int fullHeight = CellSpan(nConfig::miny, nConfig::maxy);
    printf("Bitmap Size: %i %i\n", fullWidth, fullHeight);
    // pMapLoader can be dereferenced because Render has already passed MapSourceUsable. `colors`
    // is declared before `radar` and so is destroyed after it.
    RadarMap radar(*pMapLoader, colors, pArtLoader, shade);
    platform::InstallStopHandlers();
    // Capturing `radar` by reference is enough, as WriteImage makes its only call to the function
    // before it returns.
    return WriteImage(fullWidth, fullHeight, detail,
                      [&radar](const PassGeometry& g, BitmapFile& out) {
                          return RenderRadarPasses(g, radar, nConfig::minx, nConfig::miny, out);
                      });
}

int Render(int detail, const RunOptions& options) {
    // This check must stay ahead of both styles: RenderRadar uses the map loader without testing
    // it for null.
    if (!MapSourceUsable()) {
        return RUN_FAILED;
    }
    if (options.style == RunOptions::Style::Radar) {
        return RenderRadar(detail, options.radarShade);
    }
    return RenderArea(detail);
}

}  // namespace

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // A configuration that cannot be loaded is not fatal; the run goes on with the values nConfig
    // already has.
    if (!nConfig::Init()) {
        VLOG("Unable to load configuration file - Using defaults ", LEVEL_WARNING);
    }
    pGame.SetRunOptions(ReadRunOptions("config.xml"));
    // The screen object must exist before Render, since RenderArea calls Init on it. A radar run
    // never makes that call.
    SDLscreen = new SDLScreen();
    SDLevent = new SDLEvent();
    int detail = ClampDetail(nConfig::detail);

    pGame.Init();
    int status = Render(detail, pGame.GetRunOptions());
    // Pushes out the progress lines printed so far, so that they do not wait in the buffer during
    // the teardown.
    fflush(stdout);

    // Teardown runs in the reverse order of the setup: the game, then the event object, then the
    // screen. The status was taken before it, so a failed run is torn down in the same way as a
    // completed one.
    pGame.DeInit();
    delete SDLevent;
    SDLevent = nullptr;
    delete SDLscreen;
    SDLscreen = nullptr;
    return status;
}
