// Fuzz targets replayed without the fuzzer: every minimised input that once made a
// target fail (tests/data/crashers/<target>/) and every target's seeds must run clean.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "FuzzUtil.h"
#include "base/Debug.h"

namespace {
namespace fs = std::filesystem;

// The name of each subdirectory is looked up as a target name during the replay.
const fs::path kCrashers = fs::path(VARNEL_SOURCE_DIR) / "tests" / "data" / "crashers";

// The targets' damage warnings are off while they run; the log level is put back.
class QuietTargets : public ::testing::Test {
protected:
    // Sets a fixed level rather than one saved beforehand, and runs even when an ASSERT ended the
    // test early.
    void TearDown() override { pDebug.SetLoglevel(LEVEL_WARNING); }
};

TEST_F(QuietTargets, EveryTargetIsRegisteredAndRunsItsSeeds) {
    // The sets must match in both directions, so adding or removing a target means editing this
    // list.
    const std::set<std::string> expected = {"anims",    "art",      "config",  "diffs",    "fonts",
                                            "gumps",    "hues",     "info",    "manifest", "map",
                                            "mapblock", "markers",  "patches", "radarcol", "skills",
                                            "texmaps",  "tiledata", "uop",     "verdata"};
    std::set<std::string> registered;
    for (const fuzz::Target& t : fuzz::Targets()) {
        registered.insert(t.name);
        std::vector<fuzz::Bytes> seeds = t.seeds();
        // Without this check a target with no seeds would pass without having run at all.
        EXPECT_FALSE(seeds.empty()) << t.name;
        for (const fuzz::Bytes& seed : seeds) {
            EXPECT_FALSE(seed.empty()) << t.name;
            EXPECT_EQ(t.run(seed.data(), seed.size()), 0) << t.name;
        }
    }
    EXPECT_EQ(registered, expected);
}

TEST_F(QuietTargets, CrashersReplayClean) {
    // Iterating over a missing directory would throw, so the test stops here with the path
    // instead.
    ASSERT_TRUE(fs::is_directory(kCrashers)) << kCrashers;
    for (const auto& dir : fs::directory_iterator(kCrashers)) {
        if (!dir.is_directory()) {
            continue;
        }
        const fuzz::Target* target = fuzz::FindTarget(dir.path().filename().string());
        // Fails when a target is renamed but its crasher directory is not; the pointer is
        // dereferenced below.
        ASSERT_NE(target, nullptr) << "crashers for an unknown target: " << dir.path();
        for (const auto& file : fs::directory_iterator(dir.path())) {
            SCOPED_TRACE(file.path().string());
            fuzz::Bytes input = fuzz::ReadBytes(file.path().string());
            EXPECT_EQ(target->run(input.data(), input.size()), 0);
        }
    }
}

// Each part but the last is preceded by a two-byte length, low byte first, and the last takes
// whatever remains. So 2, 0, a, b, c in two parts gives ab and c. A length reaching past the end
// is cut to the bytes available, and parts with nothing left come out empty.
TEST(FuzzSplit, InputsAreCutIntoFilesByLengthPrefixes) {
    struct Case {
        fuzz::Bytes input;
        size_t parts;
        std::vector<fuzz::Bytes> expected;
    };
    const Case cases[] = {
        {{}, 2, {{}, {}}},
        {{7}, 2, {{}, {}}},  // a length cut short by the end
        {{2, 0, 'a', 'b', 'c'}, 2, {{'a', 'b'}, {'c'}}},
        {{9, 0, 'a'}, 3, {{'a'}, {}, {}}},  // a length past the end
        {{0, 0, 1, 0, 'x', 'y', 'z'}, 3, {{}, {'x'}, {'y', 'z'}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fuzz::Split(c.input.data(), c.input.size(), c.parts), c.expected);
    }
    // Join must add the prefixes Split expects; the empty middle part checks that a zero length
    // survives the round trip.
    std::vector<fuzz::Bytes> parts = {{1, 2, 3}, {}, {4, 5}};
    fuzz::Bytes joined = fuzz::Join(parts);
    EXPECT_EQ(fuzz::Split(joined.data(), joined.size(), 3), parts);
}
}  // namespace
