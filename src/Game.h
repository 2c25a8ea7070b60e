#pragma once

#include <string>

class Renderer;

// Owner of every data reader, cache and list, and of the renderer, from Init to DeInit.
class Game {
public:
    Game() = default;
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    bool Init();
    // Creates the readers and caches for the data directory `path`, in their fixed order.
    void LoadMuls(std::string path);
    bool DeInit();

    Renderer* GetRenderer() { return renderer; }
    bool RenderScene();
    // Once per frame: lets the block buffer forget one block far from the view.
    bool Handle();
    void SetPosition(int x, int y, int z);
    void Connect() {}
    void Disconnect() {}

    // The data directory with its separator: "data" gives "data/", "" stays "".
    static std::string JoinablePath(std::string path);

private:
    Renderer* renderer = nullptr;
};

extern Game pGame;

// Network callbacks.
void game_OnGameStart();
void game_OnTeleport(int x, int y, int z);
void game_OnDragCancel();
void game_OnDrag(unsigned int, unsigned int);
