// Interactive viewer: a window on the configured world. Drag with a mouse button held to
// scroll; a click prints the world cell under the mouse ("Cell X Y"), so that an area for a
// batch render can be picked; closing the window quits.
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

#include "base/Config.h"
#include "base/Debug.h"
#include "batch/CommandLine.h"
#include "legacy/Game.h"
#include "legacy/SDLEvent.h"
#include "legacy/ViewBuffer.h"
#include "platform/Platform.h"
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

long FrameLimit() {
    const char* text = getenv("VARNEL_VIEW_FRAMES");
    return text ? strtol(text, nullptr, 10) : 0;
}

// Runs frames until the window is closed or the frame limit is reached.
void RunView(Renderer* renderer, SDL_Surface* window) {
    const long limit = FrameLimit();
    int shownX = renderer->blockX;
    int shownY = renderer->blockY;
    FillBackBuffer(renderer);
    for (long frame = 0; !SDLevent->quit && (limit <= 0 || frame < limit); ++frame) {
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
    if (!LoadRunSettings(line, Program::View)) {
        return EXIT_USAGE;
    }
    SDLscreen = new SDLScreen();
    SDLevent = new SDLEvent();
    int status = View();
    pGame.DeInit();
    delete SDLevent;
    SDLevent = nullptr;
    delete SDLscreen;
    SDLscreen = nullptr;
    return status;
}
