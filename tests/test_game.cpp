/*
 * Drives the global pGame through loading, start, moving the view, trimming the block buffer and
 * shut-down, in a folder without client files. Init fills the global reader and buffer pointers
 * and makes the renderer, Handle trims the buffer around the view, and DeInit sets the pointers
 * back to null. As those globals outlive a test, the fixture shuts the game down after each one.
 * What the game logs goes to debug.txt, which the fixture reads back to check the messages and
 * their order.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "TestUtil.h"
#include "base/Config.h"
#include "base/Debug.h"
#include "legacy/Game.h"
#include "loaders/ArtLoader.h"
#include "loaders/TileDataLoader.h"
#include "loaders/UOMap.h"
#include "renderer/draw/Renderer.h"
#include "renderer/world/MapBlock.h"
#include "renderer/world/MapBuffer.h"
#include "renderer/world/TextureBuffer.h"

namespace {

// Runs with the current directory in a fresh temporary directory and the log in
// debug.txt there; puts everything back afterwards.
class GameTest : public testing::Test {
protected:
    void SetUp() override { logToFile = true; }
    // DeInit logs too, so it runs while logToFile is still set and the temporary directory still
    // exists. It also copes with a test that has already shut the game down.
    void TearDown() override {
        pGame.DeInit();
        logToFile = false;
        nConfig::ResetDefaults();
    }
    // Reads the whole file anew on each call, so a later call in one test also returns the earlier
    // lines.
    std::vector<std::string> LogLines() const {
        std::istringstream in(ReadText(dir / "debug.txt"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    std::vector<std::string> ProgressLines() const {
        std::vector<std::string> out;
        for (const std::string& line : LogLines()) {
            if (line.rfind("SYS | ", 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }

    // Must stay above dir, which refers into it; members are initialised in the order of their
    // declaration.
    InTempDir cwd;
    const TempDir& dir = cwd.dir;
};

// A trailing backslash counts as a separator, and an empty path stays empty, since a slash alone
// would name the root directory.
TEST_F(GameTest, DataPathGetsOneSeparator) {
    struct Case {
        const char* path;
        const char* joined;
    } const cases[] = {
        {"data", "data/"}, {"data/", "data/"}, {"data\\", "data\\"}, {"", ""}, {"/a/b", "/a/b/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Game::JoinablePath(c.path), c.joined) << c.path;
    }
    // The map source names the file it could not open, under the folder taken absolute.
    for (const Case& c : {Case{"data", "data/"}, Case{"", ""}}) {
        testing::internal::CaptureStdout();
        pGame.LoadMuls(c.path);
        std::string out = testing::internal::GetCapturedStdout();
        std::string path = dir.path + "/" + c.joined + "map0.mul";
        EXPECT_EQ(out.rfind("While loading " + path + ": \n", 0), 0u) << out;
        // A second load replaces the first set of readers (no leak, no stale global).
    }
}

TEST_F(GameTest, InitAndDeInitLogInOrderAndEmptyEveryGlobal) {
    testing::internal::CaptureStdout();
    ASSERT_TRUE(pGame.Init());
    testing::internal::GetCapturedStdout();
    EXPECT_NE(pGame.GetRenderer(), nullptr);
    EXPECT_NE(pMapLoader, nullptr);
    EXPECT_NE(pMapbuffer, nullptr);
    EXPECT_NE(pTextureBuffer, nullptr);
    EXPECT_NE(pArtLoader, nullptr);
    EXPECT_NE(pTileDataLoader, nullptr);
    std::vector<std::string> lines = LogLines();
    ASSERT_GT(lines.size(), 1u);
    // An empty folder is named first, then the loading begins, before any reader's message.
    const std::string where = "Error (src/legacy/Game.cpp,";
    // The source line number and the text from staidx0.mul onward are copied from the logged line
    // itself, so the test pins the wording and the folder but not where in Game.cpp the message is
    // raised. If that name is absent, substr throws and the test fails.
    EXPECT_EQ(lines[0], where + lines[0].substr(where.size(), lines[0].find(')') - where.size()) +
                            "): No client files in " + dir.path + " (map0.mul, statics0.mul, " +
                            lines[0].substr(lines[0].find("staidx0.mul")));
    EXPECT_EQ(lines[1], "SYS | Loading UO Files....");
    EXPECT_EQ(lines.back(), "SYS | Initializing renderer....");

    EXPECT_TRUE(pGame.DeInit());
    EXPECT_EQ(pGame.GetRenderer(), nullptr);
    EXPECT_EQ(pMapLoader, nullptr);
    EXPECT_EQ(pMapbuffer, nullptr);
    EXPECT_EQ(pTextureBuffer, nullptr);
    EXPECT_EQ(pArtLoader, nullptr);
    EXPECT_EQ(pTileDataLoader, nullptr);
    std::vector<std::string> expected = {
        "SYS | Loading UO Files....", "SYS | Initializing renderer....",
        "SYS | Unloading UO Files....", "SYS | Shutting down renderer...."};
    // Only progress lines are compared, as the readers' own messages about absent files lie
    // between them.
    EXPECT_EQ(ProgressLines(), expected);
    size_t before = LogLines().size();

    EXPECT_TRUE(pGame.DeInit());  // a second shut-down only says so
    lines = LogLines();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back(), "SYS | Unloading UO Files....");
}

TEST_F(GameTest, HandleTrimsTheBlockBufferAroundTheView) {
    EXPECT_TRUE(pGame.Handle());  // nothing loaded yet
    testing::internal::CaptureStdout();
    pGame.Init();
    testing::internal::GetCapturedStdout();
    // Tile positions become blocks by dividing by 8 and rounding down: 1500 / 8 = 187 and 1000 / 8
    // = 125.
    pGame.SetPosition(1500, 1000, 5);
    Renderer* r = pGame.GetRenderer();
    EXPECT_EQ(r->blockX, 187);
    EXPECT_EQ(r->blockY, 125);
    game_OnTeleport(800, 80, 0);
    EXPECT_EQ(r->blockX, 100);
    EXPECT_EQ(r->blockY, 10);
    // View range 6 keeps blocks within 11 of the view block.
    pMapbuffer->CreateBlock(100, 21, pTextureBuffer);
    pMapbuffer->CreateBlock(100, 22, pTextureBuffer);
    pMapbuffer->CreateBlock(112, 10, pTextureBuffer);
    EXPECT_TRUE(pGame.Handle());
    // With the view at block (100, 10), row 21 is 11 away and stays, while row 22 and column 112
    // are 12 away. Each call here drops one block: 3, 2, 1, and then no more.
    EXPECT_EQ(pMapbuffer->Count(), 2u);
    EXPECT_TRUE(pGame.Handle());
    EXPECT_EQ(pMapbuffer->Count(), 1u);
    EXPECT_NE(pMapbuffer->Get(100, 21), nullptr);
    EXPECT_TRUE(pGame.Handle());
    EXPECT_EQ(pMapbuffer->Count(), 1u);
    pGame.DeInit();
    // After shut-down Handle still reports success, but there is no renderer left to draw a scene.
    EXPECT_TRUE(pGame.Handle());
    EXPECT_FALSE(pGame.RenderScene());
}

}  // namespace
