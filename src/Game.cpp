#include "Game.h"

#include "renderer/Renderer.h"

Game pGame;

Game::~Game() { delete renderer; }

bool Game::Init() {
    renderer = new Renderer();
    return renderer->Init();
}

bool Game::DeInit() {
    delete renderer;
    renderer = nullptr;
    return true;
}
