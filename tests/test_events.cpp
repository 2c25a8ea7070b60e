// The event pump and the Game input handlers, with events pushed into SDL's
// queue under its off-screen video driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "CapturedLog.h"
#include "base/Config.h"
#include "legacy/DynamicObjects.h"
#include "legacy/Game.h"
#include "legacy/SDLEvent.h"
#include "renderer/draw/Characters.h"
#include "renderer/draw/Renderer.h"

namespace {

struct Click {
    int x, y;
    unsigned button;
};
std::vector<Click> clicks;

void RecordClick(int x, int y, unsigned button) {
    clicks.push_back({x, y, button});
}

SDL_Event Key(SDLKey sym) {
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    return e;
}

SDL_Event Motion(int x, int y, int xrel, int yrel, Uint8 state) {
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = static_cast<Uint16>(x);
    e.motion.y = static_cast<Uint16>(y);
    e.motion.xrel = static_cast<Sint16>(xrel);
    e.motion.yrel = static_cast<Sint16>(yrel);
    e.motion.state = state;
    return e;
}

SDL_Event Button(Uint8 type, Uint8 button, int x, int y) {
    SDL_Event e = {};
    e.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = static_cast<Uint16>(x);
    e.button.y = static_cast<Uint16>(y);
    return e;
}

SDL_Event Quit() {
    SDL_Event e = {};
    e.type = SDL_QUIT;
    return e;
}

// SDL's queue under its off-screen driver, and a Game with its renderer
// (no data files) to take the input.
class Pump : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(64, 64, 0, SDL_SWSURFACE), nullptr) << SDL_GetError();
        // Mouse events pushed by hand are not filtered, but drain anything the driver made.
        SDL_Event ignored;
        while (SDL_PollEvent(&ignored)) {
        }
        clicks.clear();
        oldPath = nConfig::mulpath;
        nConfig::mulpath = "";  // the log's directory, without data files
        ASSERT_TRUE(pGame.Init());
        pGame.SetClickListener(RecordClick);
        renderer = pGame.GetRenderer();
    }
    void TearDown() override {
        pGame.SetClickListener(nullptr);
        pGame.DeInit();
        nConfig::mulpath = oldPath;
        SDL_Quit();
    }

    void Push(std::vector<SDL_Event> events) {
        for (SDL_Event& e : events) {
            ASSERT_EQ(SDL_PushEvent(&e), 0);
        }
    }

    CapturedLog log;
    SDLEvent pump;
    Renderer* renderer = nullptr;
    std::string oldPath;
};

TEST_F(Pump, KeyMotionAndQuitLeaveOnlyQuitSet) {
    int scrollX = renderer->scrollX, scrollY = renderer->scrollY;
    Push({Key(SDLK_a), Motion(30, 40, 5, 5, 0), Quit()});
    pump.PollEvent();
    EXPECT_TRUE(pump.quit);
    EXPECT_FALSE(pump.ClickPending());
    EXPECT_EQ(pump.clickX, 0);
    EXPECT_EQ(pump.clickY, 0);
    EXPECT_EQ(pump.clickButton, 0u);
    EXPECT_EQ(renderer->scrollX, scrollX);
    EXPECT_EQ(renderer->scrollY, scrollY);
    EXPECT_TRUE(clicks.empty());
    SDL_Event left;
    EXPECT_EQ(SDL_PollEvent(&left), 0);  // the queue was emptied
}

TEST_F(Pump, WaitEventReturnsOnQuit) {
    Push({Key(SDLK_b), Button(SDL_MOUSEBUTTONDOWN, 1, 5, 5), Button(SDL_MOUSEBUTTONUP, 1, 5, 5),
          Quit()});
    pump.WaitEvent();
    EXPECT_TRUE(pump.quit);
}

// Esc and q quit the view as closing the window does; other keys do not.
TEST_F(Pump, EscAndQQuit) {
    const struct {
        SDLKey key;
        bool quits;
    } cases[] = {{SDLK_ESCAPE, true}, {SDLK_q, true}, {SDLK_a, false}, {SDLK_RETURN, false}};
    for (const auto& c : cases) {
        SDLEvent keys;
        Push({Key(c.key)});
        keys.PollEvent();
        EXPECT_EQ(keys.quit, c.quits) << SDL_GetKeyName(c.key);
    }
}

// A press and a release at one place are one click, handed over once, after the delay; a
// click never quits.
TEST_F(Pump, ClickIsHandedOverOnceAfterTheDelay) {
    Push({Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 100, 50),
          Motion(102, 51, 2, 1, SDL_BUTTON(SDL_BUTTON_RIGHT)),
          Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 101, 52)});
    pump.PollEvent();
    EXPECT_FALSE(pump.quit);
    EXPECT_TRUE(pump.ClickPending());
    pump.PollEvent();
    EXPECT_TRUE(clicks.empty());  // not before 299 ms have passed
    SDL_Delay(320);
    pump.PollEvent();
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].x, 100);
    EXPECT_EQ(clicks[0].y, 50);
    EXPECT_EQ(clicks[0].button, unsigned(SDL_BUTTON_RIGHT));
    EXPECT_FALSE(pump.ClickPending());
    SDL_Delay(320);
    pump.PollEvent();
    EXPECT_EQ(clicks.size(), 1u);
    EXPECT_FALSE(pump.quit);
}

// A press held longer than the delay is handed over as soon as it is released.
TEST_F(Pump, LongPressIsHandedOverOnRelease) {
    Push({Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20)});
    pump.PollEvent();
    SDL_Delay(320);
    pump.PollEvent();
    EXPECT_TRUE(clicks.empty());
    Push({Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 20)});
    pump.PollEvent();  // handles the release
    pump.PollEvent();  // hands the click over
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].x, 10);
}

TEST_F(Pump, DragsAndOtherButtonsAreNoClicks) {
    const std::vector<std::vector<SDL_Event>> sequences = {
        // dragged away and back with the button held
        {Button(SDL_MOUSEBUTTONDOWN, 1, 100, 100), Motion(140, 100, 40, 0, SDL_BUTTON(1)),
         Motion(100, 100, -40, 0, SDL_BUTTON(1)), Button(SDL_MOUSEBUTTONUP, 1, 100, 100)},
        // released far from the press
        {Button(SDL_MOUSEBUTTONDOWN, 1, 100, 100), Button(SDL_MOUSEBUTTONUP, 1, 100, 130)},
        // released with another button
        {Button(SDL_MOUSEBUTTONDOWN, 1, 100, 100), Button(SDL_MOUSEBUTTONUP, 3, 100, 100)},
        // the wheel
        {Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_WHEELUP, 100, 100),
         Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_WHEELUP, 100, 100)},
    };
    for (const auto& events : sequences) {
        Push(events);
        pump.PollEvent();
    }
    SDL_Delay(320);
    pump.PollEvent();
    EXPECT_TRUE(clicks.empty());
    EXPECT_FALSE(pump.quit);
}

// Dragging with a button held scrolls the view against the mouse, at most 150 pixels per
// axis and event; without a button nothing moves.
TEST_F(Pump, MouseMotionScrollsWithinLimits) {
    struct Case {
        int xrel, yrel;
        Uint8 state;
        int dx, dy;
    } cases[] = {
        {200, -20, SDL_BUTTON(1), -150, 20},   {-10, 300, SDL_BUTTON(3), 10, -150},
        {-150, 150, SDL_BUTTON(2), 150, -150}, {200, -20, 0, 0, 0},
        {0, 0, SDL_BUTTON(1), 0, 0},
    };
    for (const Case& c : cases) {
        renderer->scrollX = renderer->scrollY = 176;
        renderer->blockX = renderer->blockY = 100;
        SDL_Event e = Motion(0, 0, c.xrel, c.yrel, c.state);
        pGame.HandleMouseMotion(&e.motion);
        EXPECT_EQ(renderer->scrollX, 176 + c.dx) << c.xrel;
        EXPECT_EQ(renderer->scrollY, 176 + c.dy) << c.yrel;
        EXPECT_EQ(renderer->blockX, 100);
    }
    pGame.HandleMouseMotion(nullptr);
    EXPECT_EQ(pGame.GrabDynamicObject(10, 10), 0);
}

// Motion events taken from the queue reach the Game: a drag scrolls, across a block step.
TEST_F(Pump, QueuedDragScrollsTheView) {
    renderer->scrollX = 300;
    renderer->blockX = renderer->blockY = 100;
    Push({Motion(10, 10, -100, 0, SDL_BUTTON(1))});
    pump.PollEvent();
    EXPECT_EQ(renderer->scrollX, 48);  // 300 + 100 - 352
    EXPECT_EQ(renderer->blockX, 101);
    EXPECT_EQ(renderer->blockY, 99);
}

// Puts the settings back however the test ends.
class GameLists : public ::testing::Test {
protected:
    void TearDown() override { nConfig::ResetDefaults(); }
};

TEST_F(GameLists, MadeByInitAndDestroyedByDeInit) {
    CapturedLog log;
    nConfig::mulpath = "";
    EXPECT_EQ(pCharacterList, nullptr);
    ASSERT_TRUE(pGame.Init());
    ASSERT_NE(pCharacterList, nullptr);
    ASSERT_NE(pDynamicObjectList, nullptr);
    pCharacterList->Add(1)->AddEquip(4);
    pDynamicObjectList->Add(2);
    EXPECT_TRUE(pGame.DeInit());
    EXPECT_EQ(pCharacterList, nullptr);
    EXPECT_EQ(pDynamicObjectList, nullptr);
}

}  // namespace
