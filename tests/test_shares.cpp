// A web map drawn in shares (--tiles K/N) by separate jobs, then finished (--finish): the
// same folder, byte for byte, as one run of the whole map, whatever the number of shares,
// the order they ran in, or a share killed and run again; a missing share is named.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "SampleWorld.h"
#include "TestUtil.h"

namespace {

namespace fs = std::filesystem;

// Every file and folder under `folder`, with the files' bytes.
std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string name = fs::relative(entry.path(), folder).string();
        all[name] = entry.is_directory() ? "folder" : ReadText(entry.path().string());
    }
    return all;
}

// The names in `folder`, hidden ones too.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A generated world of 8 x 7 blocks, and an area of it about 2000 pixels a side at full
// detail, rendered by the program in a folder of its own.
class Shares : public testing::Test {
protected:
    static void SetUpTestSuite() { world = MakeSmallWorld(); }
    static void TearDownTestSuite() {
        delete world;
        world = nullptr;
    }

    // The settings of the area with `output`.
    void Configure(const std::string& output) {
        std::ofstream(dir / "config.xml")
            << "<CONFIG><UO><MINX>2400</MINX><MINY>960</MINY><MAXX>2447</MAXX><MAXY>999</MAXY>"
            << "<MULPATH>" << world->path << "</MULPATH><OUTPUT>" << output
            << "</OUTPUT></UO></CONFIG>";
    }
    // Runs the program on the area into `output` with `flags`; its exit status.
    int Run(const std::string& output, const std::string& flags) {
        Configure(output);
        return RunIn(dir.path, std::string(VARNEL_EXE) + " --quiet " + flags + " 2>err.txt",
                     nullptr);
    }
    std::string Log() const { return ReadText(dir / "err.txt"); }

    // Every share of `count`, last first, then the finish; false when any failed.
    bool RunShares(const std::string& output, const std::string& flags, int count) {
        for (int k = count - 1; k >= 0; --k) {
            if (Run(output,
                    flags + " --tiles " + std::to_string(k) + "/" + std::to_string(count)) != 0) {
                return false;
            }
        }
        return Run(output, flags + " --finish") == 0;
    }

    static TempDir* world;
    TempDir dir;
};

TempDir* Shares::world = nullptr;

// A map folder with a map of ours and a file of the user's in it.
void PlantEarlierMap(const std::string& folder) {
    fs::create_directories(folder + "/tiles/9/9");
    std::ofstream(folder + "/map.json") << "{\n  \"generator\": \"varnel\"\n}\n";
    std::ofstream(folder + "/tiles/9/9/9.png") << "old";
    std::ofstream(folder + "/notes.txt") << "the user's";
}

// 1, 2, 5 and 7 shares over the isometric picture and the radar map, PNG tiles and lossy
// WebP ones; over an earlier map of ours whose user file stays; and with more shares than
// rows of tiles, so that some draw nothing.
TEST_F(Shares, AnyNumberOfSharesMakesTheWholeRunsFolder) {
    const struct {
        int count;
        const char* flags;
        bool earlier;
    } cases[] = {{1, "", false},
                 {2, "--style radar --tile-format webp --tile-quality 60", false},
                 {5, "--tile-format webp --tile-quality 70 --detail 1", false},
                 {7, "", true},
                 {7, "--style radar", false}};
    for (const auto& c : cases) {
        if (c.earlier) {
            PlantEarlierMap(dir / "whole");
            PlantEarlierMap(dir / "shared");
        }
        ASSERT_EQ(Run("whole/", c.flags), 0) << Log();
        ASSERT_TRUE(RunShares("shared/", c.flags, c.count)) << c.flags << "\n" << Log();
        EXPECT_TRUE(Contents(dir / "shared") == Contents(dir / "whole"))
            << c.count << " shares " << c.flags;
        EXPECT_EQ(Names(dir.path),
                  (std::set<std::string>{"config.xml", "err.txt", "shared", "whole"}));
        if (c.earlier) {
            EXPECT_EQ(ReadText(dir / "shared/notes.txt"), "the user's");
        }
        fs::remove_all(dir / "whole");
        fs::remove_all(dir / "shared");
    }
}

// The jobs of GNU parallel, as the README shows them.
TEST_F(Shares, ThreeJobsOfGnuParallelThenTheFinishMakeTheWholeRunsFolder) {
    ASSERT_EQ(RunIn(dir.path, "command -v parallel >/dev/null", nullptr), 0)
        << "GNU parallel is not installed (scripts/deps.sh installs it)";
    ASSERT_EQ(Run("whole/", ""), 0) << Log();
    Configure("map/");
    std::string command = "parallel --halt now,fail=1 " + std::string(VARNEL_EXE) +
                          " --quiet --tiles {}/3 ::: 0 1 2 2>err.txt && " + VARNEL_EXE +
                          " --quiet --finish 2>>err.txt";
    ASSERT_EQ(RunIn(dir.path, command, nullptr), 0) << Log();
    EXPECT_TRUE(Contents(dir / "map") == Contents(dir / "whole"));
    EXPECT_EQ(Names(dir.path), (std::set<std::string>{"config.xml", "err.txt", "map", "whole"}));
}

// The finish names the shares without a stamp and changes nothing; a share or a finish
// with other settings or another number of shares refuses, naming the folder; a share
// that another run is drawing refuses.
TEST_F(Shares, MissingSharesAndOtherSettingsAreRefused) {
    ASSERT_EQ(Run("map/", "--tiles 0/4"), 0) << Log();
    ASSERT_EQ(Run("map/", "--tiles 2/4"), 0) << Log();
    const std::string folder = fs::canonical(dir.path).string() + "/.map.varnel-shares";
    const auto before = Contents(folder);
    // Status 2: not a run that shares can make.
    const struct {
        const char* output;
        const char* flags;
        int status;
        const char* problem;
    } refusals[] = {
        {"map/", "--finish", 1, "Shares 1 and 3 of 4 have not finished (no stamp in "},
        {"map/", "--tiles 1/5", 1,
         "was begun with other settings: it has 'shares 4' where this run has 'shares 5'"},
        {"map/", "--tiles 1/4 --detail 2", 1, "it has 'detail 0' where this run has 'detail 2'"},
        {"map/", "--finish --tile-format webp", 1,
         "it has 'tiles png 100' where this run has 'tiles webp 100'"},
        {"map.png", "--tiles 1/4", 2, "--tiles makes one web map"},
        {"map/", "--finish --facet all", 2, "--finish makes one web map"},
    };
    for (const auto& r : refusals) {
        EXPECT_EQ(Run(r.output, r.flags), r.status) << r.flags;
        EXPECT_NE(Log().find(r.problem), std::string::npos) << r.flags << "\n" << Log();
        EXPECT_EQ(Log().find(folder) != std::string::npos, r.status == 1) << Log();
        EXPECT_FALSE(fs::exists(dir / "map"));
        EXPECT_TRUE(Contents(folder) == before) << r.flags;
    }
    // A share that has its stamp does nothing.
    EXPECT_EQ(Run("map/", "--tiles 2/4"), 0) << Log();
    EXPECT_TRUE(Contents(folder) == before);
    Configure("map/");
    EXPECT_EQ(RunIn(dir.path,
                    "flock -n .map.varnel-shares/share-1.lock " + std::string(VARNEL_EXE) +
                        " --quiet --tiles 1/4 2>err.txt",
                    nullptr),
              1);
    EXPECT_NE(Log().find("Share 1 of 4 is being drawn by another run right now"), std::string::npos)
        << Log();
    EXPECT_FALSE(fs::exists(folder + "/share-1.done"));
    EXPECT_EQ(Run("map/", "--finish"), 1);
    EXPECT_NE(Log().find("Shares 1 and 3 of 4 have not finished"), std::string::npos) << Log();
}

// A share killed midway leaves tiles and temporary files but no stamp; run again, it
// redoes its part, and the map is the whole run's with no temporary file in it.
TEST_F(Shares, AShareKilledMidwayAndRunAgainCompletesTheMap) {
    ASSERT_EQ(Run("whole/", "--tile-format webp --tile-quality 80"), 0) << Log();
    const std::string flags = "--tile-format webp --tile-quality 80 --tiles ";
    ASSERT_EQ(Run("map/", flags + "1/3"), 0) << Log();
    // Share 1 as a kill would leave it: no stamp, some tiles not yet written, some half
    // written under their temporary names, its exact copies gone.
    const std::string shares = dir / ".map.varnel-shares";
    ASSERT_TRUE(fs::remove(shares + "/share-1.done"));
    std::vector<fs::path> tiles;
    for (const auto& entry : fs::recursive_directory_iterator(shares + "/map/tiles")) {
        if (entry.is_regular_file()) {
            tiles.push_back(entry.path());
        }
    }
    ASSERT_GT(tiles.size(), 20u);
    for (size_t k = 0; k < tiles.size(); k += 3) {
        const std::string half = ReadText(tiles[k].string()).substr(0, 40);
        fs::remove(tiles[k]);
        std::ofstream(tiles[k].parent_path() / ("." + tiles[k].filename().string() + ".tmp"))
            << half;
    }
    fs::remove_all(shares + "/exact/tiles");
    for (const char* share : {"0/3", "2/3"}) {
        ASSERT_EQ(Run("map/", flags + share), 0) << Log();
    }
    EXPECT_EQ(Run("map/", "--tile-format webp --tile-quality 80 --finish"), 1);
    EXPECT_NE(Log().find("Share 1 of 3 has not finished"), std::string::npos) << Log();
    ASSERT_EQ(Run("map/", flags + "1/3"), 0) << Log();
    ASSERT_EQ(Run("map/", "--tile-format webp --tile-quality 80 --finish"), 0) << Log();
    EXPECT_TRUE(Contents(dir / "map") == Contents(dir / "whole"));
    EXPECT_EQ(Names(dir.path), (std::set<std::string>{"config.xml", "err.txt", "map", "whole"}));
}

// --tiles takes K/N with 0 <= K < N, and not with --finish or --update: anything else is
// one problem line, naming the flag at fault, and exit status 2.
TEST(SharesCommandLine, BadSharesAreCommandLineProblems) {
    TempDir dir;
    const struct {
        const char* flags;
        const char* problem;
    } cases[] = {
        {"--tiles 3/3", "--tiles"},           {"--tiles -1/3", "--tiles"},
        {"--tiles a/3", "--tiles"},           {"--tiles 1/0", "--tiles"},
        {"--tiles 1/2x", "--tiles"},          {"--tiles 1", "--tiles"},
        {"--tiles 0/100001", "--tiles"},      {"--tiles 0/2 --finish", "--tiles"},
        {"--update --tiles 0/2", "--update"}, {"--update --finish", "--update"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(RunIn(dir.path, std::string(VARNEL_EXE) + " " + c.flags + " 2>&1", &out), 2)
            << c.flags;
        EXPECT_EQ(out.substr(0, out.find('\n')).find(std::string("varnel: ") + c.problem), 0u)
            << c.flags << ": " << out;
    }
}

}  // namespace
