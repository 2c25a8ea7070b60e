#pragma once

#include <SDL.h>

#include <cstdint>

// Drains SDL's event queue and turns events into calls on the Game object.
//
// Clicks: pressing button 1, 2 or 3 records a pending click (position, button, time); a
// release of that button confirms it, unless the mouse was dragged more than a few pixels
// away in between, which cancels it. A confirmed click is handed to Game::HandleClick by the
// first PollEvent more than 299 ms after the press. A new press replaces a click still
// pending. Only the request to quit (closing the window) and the keys Esc and q end the loop.
class SDLEvent {
public:
    SDLEvent() = default;
    SDLEvent(const SDLEvent&) = delete;
    SDLEvent& operator=(const SDLEvent&) = delete;

    // Services a due click, then handles every queued event without waiting.
    void PollEvent();
    // Handles events as they come until quit is set or waiting fails.
    void WaitEvent();
    void HandleEvent(SDL_Event event, unsigned int);

    void HandleKeyPress(SDL_keysym*) {}
    void HandleMovement() {}
    void HandleMouseMotion(SDL_MouseMotionEvent*) {}

    // Whether a click is recorded and not yet handed over.
    bool ClickPending() const { return clickTime != 0; }

    SDL_Event event = {};
    int clickX = 0;
    int clickY = 0;
    unsigned int clickButton = 0;
    uint32_t clickTime = 0;  // tick count of the press; 0: no click pending
    bool quit = false;
    bool clickConfirmed = false;  // the button has been released without a drag

private:
    void RecordPress(const SDL_MouseButtonEvent& press);
    void ConfirmRelease(const SDL_MouseButtonEvent& release);
    void CheckDrag(const SDL_MouseMotionEvent& motion);
    bool FarFromPress(int x, int y) const;
};

extern SDLEvent* SDLevent;
