/*
 * Logs through the global pDebug and compares the whole captured text, so a missing prefix or
 * stray line fails. Each capture starts a fresh log.
 */
#include <gtest/gtest.h>

#include "CapturedLog.h"
#include "TestUtil.h"
#include "base/Debug.h"

namespace {

TEST(DebugLog, LinesHaveLevelPrefixFileAndLine) {
    struct Case {
        int level;
        const char* expected;
    } cases[] = {
        {0, "Warning (src/a,3): m\n"},
        {1, "Error (src/a,3): m\n"},
        {2, "CRITICAL Error (src/a,3): m\n"},
        {7, "(src/a,3): m\n"},
    };
    for (const Case& c : cases) {
        CapturedLog capture;
        pDebug.Log("m", "src/a", 3, c.level);
        EXPECT_EQ(capture.Text(), c.expected) << "level " << c.level;
    }
}

TEST(DebugLog, LoglevelDropsLowerLevelsButNotProgress) {
    CapturedLog capture;
    // Level 0 falls below the threshold and is dropped, while the one-argument Log carries no
    // level and gets through.
    pDebug.SetLoglevel(1);
    pDebug.Log("dropped", "f", 1, 0);
    pDebug.Log("kept", "f", 2, 1);
    pDebug.Log("SYS | progress");
    EXPECT_EQ(capture.Text(), "Error (f,2): kept\nSYS | progress\n");
}

TEST(DebugLog, AppendsAndNeverInterpretsFormats) {
    CapturedLog capture;
    { std::ofstream("debug.txt") << "earlier\n"; }
    // Percent signs in both message and file name must come out unchanged.
    pDebug.Log("100%d %s", "file%n", 5, 1);
    pDebug.Log("%x");
    EXPECT_EQ(capture.Text(), "earlier\nError (file%n,5): 100%d %s\n%x\n");
}

}  // namespace
