/*
 * Turns SDL events into clicks, view drags, key presses and a quit flag. A press is recorded,
 * dropped if it becomes a drag, confirmed by its release and handed to Game by a later PollEvent;
 * a clickTime of 0 means none is pending. WaitEvent handles events until quit without handing
 * clicks over.
 */
#include "legacy/SDLEvent.h"

#include <cstdlib>

#include "legacy/Game.h"

SDLEvent* SDLevent = nullptr;

namespace {

// A click is handed over only when more than this many milliseconds passed since the press.
const uint32_t CLICK_DELAY = 299;
// Moving farther than this from the press, with the button held, makes it a drag.
const int DRAG_DISTANCE = 4;

// The keys that quit, as closing the window does.
bool IsQuitKey(SDLKey key) {
    return key == SDLK_ESCAPE || key == SDLK_q;
}

// Leaves out the wheel, which SDL 1.2 reports as buttons 4 and 5.
bool IsClickButton(Uint8 button) {
    return button == SDL_BUTTON_LEFT || button == SDL_BUTTON_MIDDLE || button == SDL_BUTTON_RIGHT;
}

}  // namespace

void SDLEvent::PollEvent() {
    uint32_t now = SDL_GetTicks();
    // Unsigned subtraction survives the tick counter's wrap. A press at 1000 still waits at 1299
    // and is handed over at 1300.
    if (clickTime != 0 && clickConfirmed && now - clickTime > CLICK_DELAY) {
        clickTime = 0;
        clickConfirmed = false;
        pGame.HandleClick(clickX, clickY, clickButton, false);
    }
    while (SDL_PollEvent(&event)) {
        HandleEvent(event, 0);
    }
}

void SDLEvent::WaitEvent() {
    while (!quit) {
        // Zero means SDL failed to wait; quit stays unset.
        if (SDL_WaitEvent(&event) == 0) {
            return;
        }
        HandleEvent(event, 0);
    }
}

void SDLEvent::HandleEvent(SDL_Event e, unsigned int) {
    switch (e.type) {
        case SDL_QUIT:
            quit = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
            RecordPress(e.button);
            break;
        case SDL_MOUSEBUTTONUP:
            ConfirmRelease(e.button);
            break;
        case SDL_MOUSEMOTION:
            CheckDrag(e.motion);
            HandleMouseMotion(&e.motion);
            pGame.HandleMouseMotion(&e.motion);
            break;
        case SDL_KEYDOWN:
            quit = quit || IsQuitKey(e.key.keysym.sym);
            HandleKeyPress(&e.key.keysym);
            pGame.OnKeyPress(&e.key.keysym);
            break;
        default:
            break;
    }
}

void SDLEvent::RecordPress(const SDL_MouseButtonEvent& press) {
    if (!IsClickButton(press.button)) {
        return;
    }
    clickX = press.x;
    clickY = press.y;
    clickButton = press.button;
    uint32_t now = SDL_GetTicks();
    // Zero is reserved for no pending click, so a press at tick 0 is stored as 1.
    clickTime = now != 0 ? now : 1;
    clickConfirmed = false;
}

void SDLEvent::ConfirmRelease(const SDL_MouseButtonEvent& release) {
    if (clickTime == 0 || clickConfirmed || release.button != clickButton) {
        return;
    }
    if (FarFromPress(release.x, release.y)) {
        clickTime = 0;
    } else {
        clickConfirmed = true;
    }
}

void SDLEvent::CheckDrag(const SDL_MouseMotionEvent& motion) {
    if (clickTime == 0 || clickConfirmed || !(motion.state & SDL_BUTTON(clickButton))) {
        return;
    }
    if (FarFromPress(motion.x, motion.y)) {
        clickTime = 0;
    }
}

// Each axis is tested alone: an offset of (4, 4) is still a click, (5, 0) is a drag.
bool SDLEvent::FarFromPress(int x, int y) const {
    return std::abs(x - clickX) > DRAG_DISTANCE || std::abs(y - clickY) > DRAG_DISTANCE;
}
