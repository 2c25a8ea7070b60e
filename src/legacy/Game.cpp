/*
 * Creates and destroys the global data readers, caches and lists that drawing relies on, together
 * with the renderer. Init has LoadMuls choose the files for the configured facet and open the
 * readers, then makes the lists and the renderer; DeInit releases them again. SetView keeps
 * pMapbuffer, pTextureBuffer and the renderer on one and the same drawing context. The static path
 * helpers use no Game instance, so files can be chosen without loading anything.
 */
#include "legacy/Game.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "base/Config.h"
#include "base/Debug.h"
#include "legacy/DynamicObjects.h"
#include "legacy/SDLEvent.h"
#include "loaders/AnimLoader.h"
#include "loaders/ArtLoader.h"
#include "loaders/FontLoader.h"
#include "loaders/GroundTextureLoader.h"
#include "loaders/GumpLoader.h"
#include "loaders/HueLoader.h"
#include "loaders/SkillLoader.h"
#include "loaders/TileDataLoader.h"
#include "loaders/UOMap.h"
#include "renderer/draw/Characters.h"
#include "renderer/draw/Renderer.h"
#include "renderer/screen/SDLScreen.h"
#include "renderer/world/AnimBuffer.h"
#include "renderer/world/DrawContext.h"
#include "renderer/world/MapBuffer.h"
#include "renderer/world/TextureBuffer.h"

Game pGame;

namespace {

// Destroys the object a global points to and empties the global.
template <class T>
void Destroy(T*& global) {
    // Deleting null does nothing, so this also serves a global that was never filled; emptying it
    // keeps a repeated unload from deleting twice.
    delete global;
    global = nullptr;
}

// The error_code overload does not throw; a path that cannot be examined counts as absent.
bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// A container is read in place of the classic files of its kind when one of them is
// absent and the container is present; when both are present the classic files win.
bool ReadContainer(const std::string& container, std::initializer_list<std::string> classic) {
    // With art.mul present but artidx.mul absent, the container is used if it exists; if it does
    // not, the result is false and the classic paths stay chosen, incomplete as they are.
    for (const std::string& path : classic) {
        if (!Exists(path)) {
            return Exists(container);
        }
    }
    return false;
}

// The lambda takes unsigned char because tolower is undefined for negative values, which bytes
// above 127 become where char is signed.
std::string LowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The ground textures of the land tiles: by the tile data's texture ids when TEXTURES says
// texid, or when it is not set and the tile data has the newer layout; else by tile id.
LandTextures ChooseLandTextures(RunOptions::Textures choice, cTileDataLoader* tiledata) {
    // Without tile data the layout counts as not newer, so an unset choice goes by tile id, while
    // an explicit TexId gets an empty id table.
    bool newer = tiledata && tiledata->Layout() == TileDataLayout::Newer;
    bool byTexId =
        choice == RunOptions::Textures::TexId || (choice == RunOptions::Textures::Unset && newer);
    if (!byTexId) {
        return LandTextures();
    }
    return LandTextures(tiledata ? tiledata->LandTextureIds() : std::vector<uint16_t>());
}

}  // namespace

// Frees a renderer that DeInit did not reach or could not shut down. The view member is destroyed
// after this body, so the renderer goes before the context it was given.
Game::~Game() {
    delete renderer;
}

// An empty path stays empty: adding a separator would turn the current folder into the root.
std::string Game::JoinablePath(std::string path) {
    if (!path.empty() && path.back() != '/' && path.back() != '\\') {
        path += "/";
    }
    return path;
}

std::string Game::ClientFolder(const std::string& mulpath) {
    std::error_code error;
    std::filesystem::path folder = mulpath.empty() || mulpath == "."
                                       ? std::filesystem::current_path(error)
                                       : std::filesystem::absolute(mulpath, error);
    // If the system cannot supply an absolute path, mulpath is used as given, still with its
    // separator.
    return JoinablePath(error ? mulpath : folder.string());
}

std::string Game::ClientFile(const std::string& folder, const std::string& name, bool report) {
    std::string exact = folder + name;
    std::error_code error;
    if (std::filesystem::exists(exact, error)) {
        return exact;
    }
    std::string wanted = LowerCase(name);
    std::string found;
    // A folder that cannot be opened sets error, which ends the loop with nothing found. An empty
    // folder name is read as "." because an empty path cannot be listed.
    for (std::filesystem::directory_iterator entry(folder.empty() ? "." : folder, error), end;
         !error && entry != end; entry.increment(error)) {
        std::string entryName = entry->path().filename().string();
        // Directory order is unspecified, so the smallest name is kept to give the same choice on
        // every run: of "Map0.mul" and "MAP0.MUL" the second wins, as 'A' (65) sorts before 'a'
        // (97).
        if (LowerCase(entryName) == wanted && (found.empty() || entryName < found)) {
            found = entryName;
        }
    }
    if (found.empty()) {
        return exact;
    }
    if (report) {
        pDebug.Log(("Found " + name + " as " + folder + found).c_str());
    }
    return folder + found;
}

// A false return leaves whatever was already created in place, for DeInit to release.
bool Game::Init() {
    LoadMuls(nConfig::mulpath);
    // A second Init replaces the lists.
    Destroy(pDynamicObjectList);
    Destroy(pCharacterList);
    pDynamicObjectList = new cDynamicObjectList();
    pCharacterList = new cCharacterList();
    pDebug.Log("SYS | Initializing renderer....");
    // A renderer from an earlier Init is kept. A new one missed the SetView call inside LoadMuls,
    // so it receives the view below; nothrow turns a failed allocation into the null tested after
    // that.
    if (!renderer) {
        renderer = new (std::nothrow) Renderer();
    }
    if (renderer) {
        renderer->SetView(view.get());
    }
    if (!renderer) {
        VLOG("Renderer Creation failed in Game::Init(void)", LEVEL_CRITICAL);
        return false;
    }
    if (!renderer->Init()) {
        VLOG("Renderer Initialization failed in Game::Init(void)", LEVEL_ERROR);
        return false;
    }
    return true;
}

void Game::LoadMuls(std::string path) {
    UnloadMuls();  // loading twice must not leak the first set
    // ClientFile joins folder and name by plain concatenation, so the separator added here is
    // required.
    path = ClientFolder(path);
    ReportEmptyFolder(path, runOptions.facet);
    pDebug.Log("SYS | Loading UO Files....");
    // Every file reader takes its data file before its index. Map, art and gumps may come
    // from the containers of newer clients instead.
    ClientFileSet files = ChooseFiles(path, runOptions.facet, true);
    // ChooseFiles leaves this at its default; it must be set before NewMapLoader, which opens the
    // diff files only when it is true.
    files.useDiffs = runOptions.diffs;
    auto file = [&path](const char* name) { return ClientFile(path, name, true); };
    pMapLoader = NewMapLoader(files, runOptions.facet);
    pGroundTextureLoader = new cGroundTextureLoader(file("texmaps.mul"), file("texidx.mul"));
    pAnimBuffer = new AnimBuffer();
    pArtLoader = files.artFromContainer ? new cArtLoader(files.art)
                                        : new cArtLoader(files.art.classic, files.artIndex);
    pAnimLoader = new cAnimLoader(file("anim.mul"), file("anim.idx"));
    pFontLoader = new cFontLoader(file("fonts.mul"));
    pHueLoader = new cHueLoader(file("hues.mul"));
    pTileDataLoader = new cTileDataLoader(file("tiledata.mul"));
    // Has to follow the tile data loader, whose layout and texture ids decide the land textures.
    SetView(new DrawContext(nullptr, ChooseLandTextures(runOptions.textures, pTileDataLoader)));
    pGumpLoader = files.gumpsFromContainer ? new cGumpLoader(files.gumps)
                                           : new cGumpLoader(files.gumps.classic, files.gumpIndex);
    pSkillLoader = new cSkillLoader(file("skills.mul"), file("skills.idx"));
}

std::vector<std::string> Game::ClientFileNames(int facet) {
    const std::string n = std::to_string(facet);
    return {"map" + n + ".mul",
            "statics" + n + ".mul",
            "staidx" + n + ".mul",
            "map" + n + "LegacyMUL.uop",
            "art.mul",
            "artidx.mul",
            "artLegacyMUL.uop",
            "texmaps.mul",
            "texidx.mul",
            "tiledata.mul",
            "hues.mul",
            "fonts.mul",
            "anim.mul",
            "anim.idx",
            "gumpart.mul",
            "gumpidx.mul",
            "gumpartLegacyMUL.uop",
            "skills.mul",
            "skills.idx",
            "radarcol.mul"};
}

// Only logs; loading goes on afterwards. One client file found, in any letter case, is enough to
// keep it silent.
void Game::ReportEmptyFolder(const std::string& folder, int facet) {
    std::error_code error;
    // Drops the trailing separator for display, so "/data/" is shown as "/data", but a lone "/" is
    // kept.
    std::string shown = folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
    std::string message;
    if (!std::filesystem::is_directory(folder, error)) {
        message = "The client folder " + shown + " does not exist";
    } else {
        std::vector<std::string> names = ClientFileNames(facet);
        for (const std::string& name : names) {
            if (std::filesystem::exists(ClientFile(folder, name), error)) {
                return;
            }
        }
        message = "No client files in " + shown + " (" + names[0];
        for (size_t i = 1; i < names.size(); ++i) {
            message += ", " + names[i];
        }
        message += ")";
    }
    VLOG(message.c_str(), LEVEL_ERROR);
}

ClientFileSet Game::ChooseFiles(const std::string& directory, int facet, bool report) {
    const std::string path = JoinablePath(directory);
    auto file = [&path, report](const std::string& name) { return ClientFile(path, name, report); };
    ClientFileSet f;
    // Facet 1 of an older client: no map of its own, its land is map0.mul's.
    f.facet1FromFacet0 = facet == 1 && !Exists(file("map1.mul")) &&
                         !Exists(file("map1LegacyMUL.uop")) && Exists(file("map0.mul"));
    // For facet 1 with only map0.mul present, n is "0": map0 and statics0 are read, while the diff
    // files below still go by facet 1.
    const std::string n = std::to_string(f.facet1FromFacet0 ? 0 : facet);
    f.map = {file("map" + n + "LegacyMUL.uop"), file("map" + n + ".mul")};
    f.art = {file("artLegacyMUL.uop"), file("art.mul")};
    f.gumps = {file("gumpartLegacyMUL.uop"), file("gumpart.mul")};
    f.statics = file("statics" + n + ".mul");
    f.staticsIndex = file("staidx" + n + ".mul");
    f.artIndex = file("artidx.mul");
    f.gumpIndex = file("gumpidx.mul");
    f.diffs = MapDiffPathsFor("", facet);
    // Replaces each diff name in place with the path found in the folder.
    for (std::string* diff : {&f.diffs.landList, &f.diffs.land, &f.diffs.staticsList,
                              &f.diffs.staticsIndex, &f.diffs.statics}) {
        *diff = file(*diff);
    }
    // Art and gumps need both data and index, so losing either one turns to the container; for the
    // map only the land file counts, since statics are read from their classic files in both
    // cases.
    f.mapFromContainer = ReadContainer(f.map.path, {f.map.classic});
    f.artFromContainer = ReadContainer(f.art.path, {f.art.classic, f.artIndex});
    f.gumpsFromContainer = ReadContainer(f.gumps.path, {f.gumps.classic, f.gumpIndex});
    return f;
}

// The caller owns the returned reader. It is given the requested facet even when the files are
// facet 0's.
UOMapLoader* Game::NewMapLoader(const ClientFileSet& f, int facet) {
    UOMapLoader* loader =
        f.mapFromContainer
            ? new UOMapLoader(f.map, f.statics.c_str(), f.staticsIndex.c_str(), Facet{facet})
            : new UOMapLoader(f.map.classic.c_str(), f.statics.c_str(), f.staticsIndex.c_str(),
                              Facet{facet});
    if (f.useDiffs) {
        loader->OpenDiffs(f.diffs);
    }
    return loader;
}

// Takes ownership of the context. The reset destroys the previous one, so the pointers into it are
// renewed right after, and the context already held must not be passed again.
void Game::SetView(DrawContext* context) {
    view.reset(context);
    pMapbuffer = context ? &context->blocks : nullptr;
    pTextureBuffer = context ? &context->images : nullptr;
    if (renderer) {
        renderer->SetView(context);
    }
}

void Game::UnloadMuls() {
    Destroy(pMapLoader);
    // Frees the cached blocks and images while the loaders below still exist, and leaves
    // pMapbuffer null, which Handle tests.
    SetView(nullptr);
    Destroy(pGroundTextureLoader);
    Destroy(pAnimBuffer);
    Destroy(pGumpLoader);
    Destroy(pArtLoader);
    Destroy(pAnimLoader);
    Destroy(pFontLoader);
    Destroy(pHueLoader);
    Destroy(pSkillLoader);
    Destroy(pTileDataLoader);
}

// The readers and lists are gone even when this returns false; the renderer is then kept, so
// another call tries its shutdown again.
bool Game::DeInit() {
    pDebug.Log("SYS | Unloading UO Files....");
    UnloadMuls();
    Destroy(pDynamicObjectList);
    Destroy(pCharacterList);
    if (renderer) {
        pDebug.Log("SYS | Shutting down renderer....");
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
        // The distance passed reaches 5 beyond the view range: a range of 10 gives 15.
        pMapbuffer->FreeBuffer(renderer->blockX, renderer->blockY, renderer->viewRange + 5);
    }
    return true;
}

// The height is ignored, and without a renderer the position is dropped rather than remembered.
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

// Overwrites both globals without freeing earlier values, so only one session may exist at a time.
RunSession::RunSession() {
    SDLscreen = new SDLScreen();
    SDLevent = new SDLEvent();
}

RunSession::~RunSession() {
    // Comes first so that the renderer shuts down while the screen still exists.
    pGame.DeInit();
    delete SDLevent;
    SDLevent = nullptr;
    delete SDLscreen;
    SDLscreen = nullptr;
}
