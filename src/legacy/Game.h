#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "base/RunOptions.h"
#include "loaders/ContainerPath.h"
#include "loaders/MapDiffs.h"

class DrawContext;
class Renderer;
class UOMapLoader;

// The files a render reads from a data directory for a facet. Map, art and gumps come from
// the containers of newer clients when a classic file of their kind is absent and the
// container is present; when both are present the classic files win. Facet 1 of an older
// client, without map1.mul and its container, is facet 0's map and statics with the facet-1
// diff files over them.
struct ClientFileSet {
    ContainerPath map, art, gumps;
    std::string statics, staticsIndex, artIndex, gumpIndex;
    bool mapFromContainer = false, artFromContainer = false, gumpsFromContainer = false;
    bool facet1FromFacet0 = false;
    MapDiffPaths diffs;    // the facet's diff files, present or not
    bool useDiffs = true;  // DIFFS: the diff files are laid over the map
};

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

    // Settings of our own for the next Init (facet, texture choice, ...); defaults until set.
    void SetRunOptions(const RunOptions& options) { runOptions = options; }
    const RunOptions& GetRunOptions() const { return runOptions; }

    Renderer* GetRenderer() { return renderer; }
    // The drawing context of the interactive view (its blocks and images are what
    // pMapbuffer and pTextureBuffer point at); null before LoadMuls and after DeInit.
    DrawContext* View() { return view.get(); }
    bool RenderScene();
    // Once per frame: lets the block buffer forget one block far from the view.
    bool Handle();
    void SetPosition(int x, int y, int z);
    // Empty: the interactive design requires these operations; nothing here needs them.
    void Connect() {}
    void Disconnect() {}

    // Input handlers of the interactive client. Dragging with a button held scrolls the
    // view, at most 150 pixels per axis and event.
    void HandleMouseMotion(SDL_MouseMotionEvent* motion);
    // A confirmed click, handed on to the click listener when one is set.
    void HandleClick(int x, int y, unsigned int button, bool);
    using ClickListener = void (*)(int x, int y, unsigned int button);
    void SetClickListener(ClickListener listener) { clickListener = listener; }
    // Empty: the interactive design requires these handlers; the viewer only scrolls and clicks.
    void OnKeyPress(SDL_keysym*) {}
    void Walk(unsigned char) {}
    void Walk_Simple(unsigned char) {}
    void GrabMousePosition(int, int) {}
    void MoveToMouse() {}
    int GrabDynamicObject(int, int) { return 0; }
    void HandleMouseDown(int, int, int) {}
    void HandleMouseUp(int, int, int) {}
    void HandleDrag(int, int) {}
    void DragCancel() {}
    void Drag(unsigned int, unsigned short) {}

    // The data directory with its separator: "data" gives "data/", "" stays "".
    static std::string JoinablePath(std::string path);
    // The client folder of MULPATH as an absolute path with its separator; a relative one
    // is taken from the current folder, and "" is the current folder.
    static std::string ClientFolder(const std::string& mulpath);
    // Client file `name` in `folder` (a JoinablePath): the exact name when it is there, else
    // an entry whose name differs from it in case only (the first such in byte order), else
    // the exact name. `report`: a name found in another case is named in one log line.
    static std::string ClientFile(const std::string& folder, const std::string& name,
                                  bool report = false);
    // The files of facet `facet` in the data directory `path` that a render reads, each
    // found as ClientFile finds it.
    static ClientFileSet ChooseFiles(const std::string& path, int facet, bool report = false);
    // The names of every client file a run may read for facet `facet`.
    static std::vector<std::string> ClientFileNames(int facet);
    // The map reader over the chosen map files (container or classic) of facet `facet`.
    static UOMapLoader* NewMapLoader(const ClientFileSet& files, int facet);

private:
    // Destroys every reader and cache in shut-down order and empties their globals.
    void UnloadMuls();
    // Holds `context` (null: none) as the view's, pMapbuffer and pTextureBuffer pointing into it.
    void SetView(DrawContext* context);
    // One error line first when `folder` does not exist or holds none of the client files.
    static void ReportEmptyFolder(const std::string& folder, int facet);

    Renderer* renderer = nullptr;
    std::unique_ptr<DrawContext> view;
    RunOptions runOptions;
    ClickListener clickListener = nullptr;
};

extern Game pGame;

// One run of either entry: makes the screen and the event pump that the interactive
// design's code uses by name (SDLscreen, SDLevent); at the end of the run shuts the game
// down (pGame.DeInit) and then destroys both.
class RunSession {
public:
    RunSession();
    ~RunSession();
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;
};

// Network callbacks.
void game_OnGameStart();
void game_OnTeleport(int x, int y, int z);
void game_OnDragCancel();
void game_OnDrag(unsigned int, unsigned int);
