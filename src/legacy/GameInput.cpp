// Input handlers of the Game object.
#include <algorithm>

#include "legacy/Game.h"
#include "renderer/draw/Renderer.h"

namespace {

// The view moves at most this far per axis and motion event, below the 352 pixels of one
// block step that a scroll can follow.
const int MAX_SCROLL = 150;

}  // namespace

void Game::HandleMouseMotion(SDL_MouseMotionEvent* motion) {
    if (!motion || motion->state == 0 || !renderer) {
        return;
    }
    // The view follows the dragged mouse.
    int dx = std::clamp(-static_cast<int>(motion->xrel), -MAX_SCROLL, MAX_SCROLL);
    int dy = std::clamp(-static_cast<int>(motion->yrel), -MAX_SCROLL, MAX_SCROLL);
    renderer->Scroll(dx, dy);
}

void Game::HandleClick(int x, int y, unsigned int button, bool) {
    if (clickListener) {
        clickListener(x, y, button);
    }
}
