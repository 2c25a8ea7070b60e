// Interactive viewer: a window on the configured world. Drag with a mouse button held to
// scroll; a click prints the world cell under the mouse ("Cell X Y"), so that an area for a
// batch render can be picked; closing the window, Esc, q, Ctrl-C or a termination request
// quits. It needs an X display: without one it says so and ends with status 1.
//
// It reads the same config.xml as the batch program (or the file of --config), and takes
// the batch program's flags that apply to a view (varnel-view --help). The view starts at
// the centre of the configured area (MINX..MAXX, MINY..MAXY) with the window size
// WIDTH x HEIGHT.
//
// Environment, for unattended runs:
//   VARNEL_VIEW_FRAMES=N       quit by itself after N frames
//   VARNEL_VIEW_SNAPSHOT=file  save the last frame shown as a BMP file before quitting
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Config.h"
#include "base/Debug.h"
#include "batch/CommandLine.h"
#include "legacy/Game.h"
#include "legacy/SDLEvent.h"
#include "legacy/ViewBuffer.h"
#include "platform/Platform.h"
#include "platform/Signals.h"
#include "renderer/draw/Renderer.h"
#include "renderer/screen/SDLScreen.h"

namespace {

const Uint32 FRAME_DELAY = 15;  // ms between frames

void PrintCell(int x, int y, unsigned int) {
    Renderer* renderer = pGame.GetRenderer();
    if (!renderer) {
        return;
    }
    int cellX, cellY;
    ViewCell(*renderer, x, y, &cellX, &cellY);
    printf("Cell %d %d\n", cellX, cellY);
    fflush(stdout);
}

const char NO_DISPLAY[] = "No display: varnel-view needs an X display";

// SDL's drivers that draw the picture as coloured text in the terminal: they
// take the keyboard and cannot be quit.
bool DrawsInTheTerminal(const char* driver) {
    return strcmp(driver, "aalib") == 0 || strcmp(driver, "caca") == 0;
}

// The window needs an X display; without one SDL would fall back to a driver
// that draws in the terminal. A driver the user names is kept unless it is one of those.
bool OpenDisplay() {
    const char* chosen = getenv("SDL_VIDEODRIVER");
    const char* display = getenv("DISPLAY");
    if (chosen && *chosen) {
        if (DrawsInTheTerminal(chosen)) {
            fprintf(stderr, "%s (SDL_VIDEODRIVER=%s draws in the terminal)\n", NO_DISPLAY, chosen);
            return false;
        }
    } else if (!display || !*display) {
        fprintf(stderr, "%s (DISPLAY is not set)\n", NO_DISPLAY);
        return false;
    } else {
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "%s (DISPLAY=%s cannot be opened: %s)\n", NO_DISPLAY,
                display ? display : "", SDL_GetError());
        return false;
    }
    return true;
}

long FrameLimit() {
    const char* text = getenv("VARNEL_VIEW_FRAMES");
    return text ? strtol(text, nullptr, 10) : 0;
}

// Runs frames until the window is closed, a quit key pressed, a stop signal received or the
// frame limit reached.
void RunView(Renderer* renderer, SDL_Surface* window) {
    const long limit = FrameLimit();
    int shownX = renderer->blockX;
    int shownY = renderer->blockY;
    FillBackBuffer(renderer);
    for (long frame = 0;
         !SDLevent->quit && platform::StopSignal() == 0 && (limit <= 0 || frame < limit); ++frame) {
        SDLevent->PollEvent();
        // A drag across a block step moved the view block: the buffer needs the new blocks.
        if (renderer->blockX != shownX || renderer->blockY != shownY) {
            shownX = renderer->blockX;
            shownY = renderer->blockY;
            FillBackBuffer(renderer);
            renderer->dirty = true;
        }
        pGame.Handle();
        pGame.RenderScene();
        SDL_BlitSurface(SDLscreen->surface, nullptr, window, nullptr);
        SDL_Flip(window);
        SDL_Delay(FRAME_DELAY);
    }
}

int View() {
    if (!SDLscreen->Init(nConfig::width, nConfig::height, 32)) {
        return 1;
    }
    SDL_Surface* window = SDL_SetVideoMode(nConfig::width, nConfig::height, 0, SDL_SWSURFACE);
    if (!window) {
        fprintf(stderr, "Opening the window failed: %s\n", SDL_GetError());
        return 1;
    }
    SDL_WM_SetCaption("Varnel", nullptr);
    pGame.Init();
    Renderer* renderer = pGame.GetRenderer();
    if (!renderer || !renderer->backBuffer) {
        return 1;
    }
    pGame.SetPosition((nConfig::minx + nConfig::maxx) / 2, (nConfig::miny + nConfig::maxy) / 2, 0);
    pGame.SetClickListener(PrintCell);
    RunView(renderer, window);
    if (const char* snapshot = getenv("VARNEL_VIEW_SNAPSHOT")) {
        if (SDL_SaveBMP(window, snapshot) != 0) {
            fprintf(stderr, "Saving %s failed: %s\n", snapshot, SDL_GetError());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line = ParseCommandLine(Program::View, argc, argv);
    if (line.action != CommandLine::Action::Render) {
        return ReportCommandLine(line, Program::View);
    }
    // From the start: a signal while the world loads quits at the first frame. SDL leaves
    // handlers it finds installed alone.
    platform::InstallStopHandlers();
    if (!LoadRunSettings(line, Program::View)) {
        return EXIT_USAGE;
    }
    if (!OpenDisplay()) {
        return 1;
    }
    int status = 0;
    {
        RunSession session;
        status = View();
    }
    // Stopped by Ctrl-C or a termination request: ends as the signal would have ended it.
    platform::EndByStopSignal();
    return status;
}
