/*
 * Builds and tears down the global data readers, caches and object lists, and passes the main
 * program's requests on to the renderer. Init loads the data files, then makes fresh object lists,
 * then creates the renderer or reuses the one it has and initialises it. DeInit releases the same
 * things: data first, then the lists, then the renderer. The globals are null once unloaded, so
 * both loading and unloading can be repeated. The free functions at the end act on the single
 * pGame object.
 */
#include "Game.h"

#include <new>
#include <string>
#include <vector>

#include "Config.h"
#include "Debug.h"
#include "loaders/AnimLoader.h"
#include "loaders/ArtLoader.h"
#include "loaders/FontLoader.h"
#include "loaders/GroundTextureLoader.h"
#include "loaders/GumpLoader.h"
#include "loaders/HueLoader.h"
#include "loaders/SkillLoader.h"
#include "loaders/TileDataLoader.h"
#include "loaders/UOMap.h"
#include "renderer/AnimBuffer.h"
#include "renderer/Characters.h"
#include "renderer/DynamicObjects.h"
#include "renderer/MapBuffer.h"
#include "renderer/Renderer.h"
#include "renderer/TextureBuffer.h"

Game pGame;

namespace {

// Destroys the object a global points to and empties the global.
template <class T>
void Destroy(T*& global) {
    // Deleting null does nothing, so a global that was never filled or is already emptied may be
    // passed too.
    delete global;
    global = nullptr;
}

// The ground textures of the land tiles: by the tile data's texture ids when TEXTURES says
// texid, or when it is not set and the tile data has the newer layout; else by tile id.
LandTextures ChooseLandTextures(RunOptions::Textures choice, cTileDataLoader* tiledata) {
    bool newer = tiledata && tiledata->Layout() == TileDataLayout::Newer;
    // Only Unset looks at the layout; an explicit choice overrides it in both directions.
    bool byTexId =
        choice == RunOptions::Textures::TexId || (choice == RunOptions::Textures::Unset && newer);
    if (!byTexId) {
        return LandTextures();
    }
    // When texture ids are asked for but there is no tile data, the id list is empty.
    return LandTextures(tiledata ? tiledata->LandTextureIds() : std::vector<uint16_t>());
}

}  // namespace

Game::~Game() {
    // The readers and lists are not freed here, only by DeInit. After a successful DeInit the
    // renderer is null and this does nothing.
    delete renderer;
}

std::string Game::JoinablePath(std::string path) {
    // The empty test must come first, because back() on an empty string is undefined. Either slash
    // counts as a separator, so a path ending in a backslash is left alone.
    if (!path.empty() && path.back() != '/' && path.back() != '\\') {
        path += "/";
    }
    return path;
}

bool Game::Init() {
    LoadMuls(nConfig::mulpath);
    // A second Init replaces the lists.
    Destroy(pDynamicObjectList);
    Destroy(pCharacterList);
    pDynamicObjectList = new cDynamicObjectList();
    pCharacterList = new cCharacterList();
    pDebug.Log("SYS | Initializing renderer....");
    if (!renderer) {
        // The nothrow form returns null instead of throwing, which is what the check below relies
        // on.
        renderer = new (std::nothrow) Renderer();
    }
    if (!renderer) {
        VLOG("Renderer Creation failed in Game::Init(void)", LEVEL_CRITICAL);
        return false;
    }
    // On failure the renderer object is kept: a later Init tries it again, and DeInit or the
    // destructor frees it.
    if (!renderer->Init()) {
        VLOG("Renderer Initialization failed in Game::Init(void)", LEVEL_ERROR);
        return false;
    }
    return true;
}

void Game::LoadMuls(std::string path) {
    UnloadMuls();  // loading twice must not leak the first set
    path = JoinablePath(path);
    pDebug.Log("SYS | Loading UO Files....");
    // Every file reader takes its data file before its index.
    const std::string facet = std::to_string(runOptions.facet);
    // The facet number is part of all three names: facet 0 opens map0.mul, statics0.mul and
    // staidx0.mul.
    pMapLoader = new UOMapLoader(
        (path + "map" + facet + ".mul").c_str(), (path + "statics" + facet + ".mul").c_str(),
        (path + "staidx" + facet + ".mul").c_str(), Facet{runOptions.facet});
    pMapbuffer = new cMapbuffer();
    pGroundTextureLoader = new cGroundTextureLoader(path + "texmaps.mul", path + "texidx.mul");
    pTextureBuffer = new TextureBuffer();
    pAnimBuffer = new AnimBuffer();
    pArtLoader = new cArtLoader(path + "art.mul", path + "artidx.mul");
    pAnimLoader = new cAnimLoader(path + "anim.mul", path + "anim.idx");
    pFontLoader = new cFontLoader(path + "fonts.mul");
    pHueLoader = new cHueLoader(path + "hues.mul");
    pTileDataLoader = new cTileDataLoader(path + "tiledata.mul");
    // Has to follow the tile data reader, whose layout and ids decide the choice; the block buffer
    // was created before it and so gets the result afterwards.
    pMapbuffer->SetLandTextures(ChooseLandTextures(runOptions.textures, pTileDataLoader));
    pGumpLoader = new cGumpLoader(path + "gumpart.mul", path + "gumpidx.mul");
    pSkillLoader = new cSkillLoader(path + "skills.mul", path + "skills.idx");
}

void Game::UnloadMuls() {
    Destroy(pMapLoader);
    Destroy(pMapbuffer);
    Destroy(pGroundTextureLoader);
    Destroy(pAnimBuffer);
    Destroy(pTextureBuffer);
    Destroy(pGumpLoader);
    Destroy(pArtLoader);
    Destroy(pAnimLoader);
    Destroy(pFontLoader);
    Destroy(pHueLoader);
    Destroy(pSkillLoader);
    Destroy(pTileDataLoader);
}

bool Game::DeInit() {
    pDebug.Log("SYS | Unloading UO Files....");
    UnloadMuls();
    Destroy(pDynamicObjectList);
    Destroy(pCharacterList);
    if (renderer) {
        pDebug.Log("SYS | Shutting down renderer....");
        // This runs with the data globals already null. If it fails, the renderer stays in place
        // and another DeInit can try again.
        if (!renderer->DeInit()) {
            VLOG("Renderer Shutdown failed in Game::DeInit(void)", LEVEL_ERROR);
            return false;
        }
        delete renderer;
        renderer = nullptr;
    }
    return true;
}

bool Game::RenderScene() {
    return renderer ? renderer->RenderScene() : false;
}

bool Game::Handle() {
    if (pMapbuffer && renderer) {
        // The added 5 widens the zone that is kept beyond the view: a view range of 10 passes 15.
        pMapbuffer->FreeBuffer(renderer->blockX, renderer->blockY, renderer->viewRange + 5);
    }
    return true;
}

void Game::SetPosition(int x, int y, int /*z*/) {
    if (renderer) {
        renderer->TeleportTo(x, y);
    }
}

void game_OnGameStart() {}

void game_OnTeleport(int x, int y, int /*z*/) {
    if (Renderer* r = pGame.GetRenderer()) {
        r->TeleportTo(x, y);
    }
}

void game_OnDragCancel() {}

void game_OnDrag(unsigned int, unsigned int) {}
