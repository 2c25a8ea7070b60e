#pragma once

#include <string>

class Renderer;

// Owner of every reader, cache and list, and of the renderer.
// (Placeholder until the world renderer lands.)
class Game {
public:
    Game() = default;
    ~Game();
    bool Init();
    bool DeInit();
    Renderer* GetRenderer() { return renderer; }

private:
    Renderer* renderer = nullptr;
};

extern Game pGame;
