// FACET all: every facet present drawn whole into an output of its own, each the same as a
// run of that facet alone; facets without their files skipped with a line; --info over
// every facet; a facet that fails leaves no output at all; one progress line over the run.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>

#include "Browser.h"
#include "CapturedLog.h"
#include "ImageFiles.h"
#include "TestUtil.h"
#include "batch/CommandLine.h"
#include "batch/ProgressLine.h"
#include "writer/MapWriter.h"
#include "writer/RadarColWriter.h"

namespace {

namespace fs = std::filesystem;

const uint16_t kRed = 5, kBlue = 6, kWhite = 7;  // land tiles, named by their radar colours

// Facets 2 (288 x 200 blocks) and 4 (181 x 181) with a few blocks of land each, red on 2
// and blue on 4, radar colours, and a markers file naming a cell of each.
void WriteFacets(const TempDir& dir) {
    const struct {
        int facet, wide, high;
        uint16_t tile;
    } facets[] = {{2, 288, 200, kRed}, {4, 181, 181, kBlue}};
    for (const auto& f : facets) {
        writer::MapWriter map(f.wide, f.high);
        for (int b = 0; b < 3; ++b) {
            map.FillBlock(100 + b, 100, f.tile, 0);
        }
        map.SetCell(805, 803, kWhite, 0);
        const std::string n = std::to_string(f.facet);
        map.Write(dir / ("map" + n + ".mul"), dir / ("statics" + n + ".mul"),
                  dir / ("staidx" + n + ".mul"));
    }
    writer::RadarColWriter colors;
    colors.SetLand(kRed, 0x7C00);
    colors.SetLand(kBlue, 0x001F);
    colors.SetLand(kWhite, 0x7FFF);
    colors.Write(dir / "radarcol.mul");
    std::ofstream(dir / "marks.csv") << "810,802,2,Red Town,town,#ff0000\n"
                                     << "812,801,4,Blue Keep,dungeon,#0000ff\n";
}

// Settings of a radar map at DETAIL 1 from the folder, with `keys`.
void WriteConfig(const TempDir& dir, const std::string& keys) {
    std::ofstream(dir / "config.xml")
        << "<CONFIG><UO><MINX>800</MINX><MINY>800</MINY><MAXX>823</MAXX><MAXY>807</MAXY>"
        << "<MULPATH>.</MULPATH><STYLE>radar</STYLE><DETAIL>1</DETAIL>"
        << "<MARKERS>marks.csv</MARKERS>" << keys << "</UO></CONFIG>";
}

struct Outcome {
    int status;
    std::string out, err;
};

Outcome Varnel(const TempDir& dir, const std::string& flags) {
    Outcome r;
    r.status = RunIn(dir.path, std::string(VARNEL_EXE) + " " + flags + " 2>err.txt", &r.out);
    r.err = ReadText(dir / "err.txt");
    return r;
}

// Every file under `root` (relative name to bytes); a single file: its bytes under "".
std::map<std::string, std::string> Contents(const std::string& root) {
    std::map<std::string, std::string> files;
    if (fs::is_regular_file(root)) {
        files[""] = ReadText(root);
    }
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_regular_file()) {
            files[it->path().string().substr(root.size())] = ReadText(it->path().string());
        }
    }
    return files;
}

// The names in the folder, for what a failed run left behind.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A socket at `path`: a name that is there but that no one can open as a file.
void MakeSocket(const std::string& path) {
    fs::remove(path);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

struct OutputCase {
    const char* output;
    const char* facet2;  // the outputs FACET all writes
    const char* facet4;
    const char* single;  // the output of a run of one facet
};

class AllFacets : public testing::TestWithParam<OutputCase> {};

// Each facet's output is byte for byte the output of a run of that facet alone over its
// whole map; the missing facets are named; markers go to the facet they name.
TEST_P(AllFacets, WriteEachFacetAsItsOwnRunDoes) {
    const OutputCase& c = GetParam();
    TempDir dir;
    WriteFacets(dir);
    WriteConfig(dir, "<FACET>all</FACET>");
    Outcome all = Varnel(dir, "--output " + std::string(c.output));
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_NE(all.out.find("the area keys (MINX, MINY, MAXX, MAXY) and --area do not apply"),
              std::string::npos)
        << all.out;
    for (int missing : {0, 1, 3, 5}) {
        const std::string n = std::to_string(missing);
        EXPECT_NE(all.out.find("Facet " + n + " skipped: no map" + n + ".mul"), std::string::npos)
            << all.out;
    }
    const struct {
        int facet, wide, high;
        const char* output;
    } facets[] = {{2, 288, 200, c.facet2}, {4, 181, 181, c.facet4}};
    for (const auto& f : facets) {
        SCOPED_TRACE(f.facet);
        WriteConfig(dir, "<FACET>" + std::to_string(f.facet) + "</FACET>");
        Outcome one =
            Varnel(dir, "--output " + std::string(c.single) + " --area 0 0 " +
                            std::to_string(8 * f.wide - 1) + " " + std::to_string(8 * f.high - 1));
        ASSERT_EQ(one.status, 0) << one.err;
        std::map<std::string, std::string> mine = Contents(dir / f.output);
        ASSERT_FALSE(mine.empty());
        EXPECT_TRUE(mine == Contents(dir / c.single));
        if (mine.count("markers.json")) {
            const bool red = f.facet == 2;
            EXPECT_EQ(mine["markers.json"].find("Red Town") != std::string::npos, red);
            EXPECT_EQ(mine["markers.json"].find("Blue Keep") != std::string::npos, !red);
        }
    }
    EXPECT_EQ(Names(dir.path).size(), std::string(c.output).back() == '/' ? 12u : 13u)
        << "nothing else is left beside the outputs";
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, AllFacets,
    testing::Values(OutputCase{"map/", "map/facet2/", "map/facet4/", "one/"},
                    OutputCase{"world.png", "world-facet2.png", "world-facet4.png", "one.png"},
                    OutputCase{"world.bmp", "world-facet2.bmp", "world-facet4.bmp", "one.bmp"}),
    [](const testing::TestParamInfo<OutputCase>& tested) {
        std::string name = tested.param.output;
        return name.back() == '/' ? std::string("WebMap") : name.substr(name.find('.') + 1);
    });

// The page over the facets names each facet's folder and carries its map; map.json lists
// them; a second run replaces the folder.
TEST(AllFacetsPage, ListsEveryFacetAndReplacesItsFolder) {
    TempDir dir;
    WriteFacets(dir);
    WriteConfig(dir, "<FACET>all</FACET><OUTPUT>map/</OUTPUT>");
    ASSERT_EQ(Varnel(dir, "--quiet").status, 0);
    std::ofstream(dir / "map/notes.txt") << "mine";
    Outcome again = Varnel(dir, "--quiet");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(ReadText(dir / "map/notes.txt"), "mine");
    const std::string json = ReadText(dir / "map/map.json");
    EXPECT_NE(json.find("\"facets\": [{\"facet\": 2, \"folder\": \"facet2/\"}, {\"facet\": 4, "
                        "\"folder\": \"facet4/\"}]"),
              std::string::npos)
        << json;
    const std::string page = ReadText(dir / "map/index.html");
    for (const char* part : {"\"facet\": 2, \"folder\": \"facet2/\", \"map\": {",
                             "\"facet\": 4, \"folder\": \"facet4/\", \"map\": {", "Red Town",
                             "Blue Keep", "FacetSwitch"}) {
        EXPECT_NE(page.find(part), std::string::npos) << part;
    }
    EXPECT_TRUE(fs::exists(dir / "map/leaflet/leaflet.min.js"));
}

// --info with FACET all reports every facet: the present ones with their map, area and
// output, the others skipped and why; facet 1 of an older client only over its diff files.
TEST(AllFacetsInfo, ReportsEveryFacet) {
    TempDir dir;
    WriteFacets(dir);
    WriteConfig(dir, "<FACET>all</FACET><OUTPUT>map/</OUTPUT>");
    fs::copy_file(dir / "map2.mul", dir / "map0.mul");
    fs::copy_file(dir / "statics2.mul", dir / "statics0.mul");
    fs::copy_file(dir / "staidx2.mul", dir / "staidx0.mul");
    Outcome r = Varnel(dir, "--info");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const char* line :
         {"Facet 0:\n", "Map: facet 0, 768 x 512 blocks", "Output: map/facet0/",
          "Facet 1: skipped: no map1.mul, and no diff files of facet 1: it would be facet 0 again",
          "Facet 2:\n", "Map: facet 2, 288 x 200 blocks", "Area: cells 0..2303 x 0..1599",
          "Output: map/facet2/",
          "Facet 3: skipped: no map3.mul (nor map3LegacyMUL.uop), "
          "statics3.mul, staidx3.mul",
          "Facet 4:\n", "Map: facet 4, 181 x 181 blocks", "Output: map/facet4/",
          "Render: possible"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
}

// A facet that cannot be drawn fails the run: exit 1, and no output, not even of the facets
// drawn before it, nor a temporary folder; an earlier output stays as it was.
TEST(AllFacetsFailure, OneFacetFailingWritesNothing) {
    for (const char* output : {"map/", "world.png"}) {
        SCOPED_TRACE(output);
        TempDir dir;
        WriteFacets(dir);
        MakeSocket(dir / "map4.mul");  // there, but it cannot be opened
        std::ofstream(dir / "world-facet2.png") << "earlier";
        WriteConfig(dir, "<FACET>all</FACET>");
        std::vector<std::string> before = Names(dir.path);
        Outcome r = Varnel(dir, "--output " + std::string(output));
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.err.find("Facet 4 could not be drawn; no output of FACET all is written"),
                  std::string::npos)
            << r.err;
        fs::remove(dir / "err.txt");
        EXPECT_EQ(Names(dir.path), before);
        EXPECT_EQ(ReadText(dir / "world-facet2.png"), "earlier");
    }
}

// Without any facet's map files there is nothing to draw: an error, and no output.
TEST(AllFacetsFailure, NoFacetPresentIsAnError) {
    TempDir dir;
    WriteConfig(dir, "<FACET>all</FACET><OUTPUT>map/</OUTPUT>");
    std::ofstream(dir / "marks.csv") << "";  // the markers file the settings name
    Outcome r = Varnel(dir, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("No facet's map files in " + dir.path), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "map"));
}

// In a browser the page shows the facet its address names; the facet switch shows the same
// cell on the other facet (red land on 2, blue on 4) and puts that facet in the address.
TEST(AllFacetsBrowser, FacetSwitchChangesTheTilesAndTheAddress) {
    if (!ChromiumInstalled()) {
        GTEST_SKIP() << "chromium is not installed (scripts/deps.sh installs it)";
    }
    TempDir dir;
    WriteFacets(dir);
    WriteConfig(dir, "<FACET>all</FACET><OUTPUT>map/</OUTPUT>");
    ASSERT_EQ(Varnel(dir, "--quiet --detail 0").status, 0);
    const int width = 640, height = 480;
    auto open = [&](const std::string& address, const std::string& what) {
        return RunChromium(dir.path, "file://" + dir.path + "/map/index.html" + address, what,
                           width, height);
    };
    auto middle = [&](const std::string& address) {
        open(address, "--screenshot=" + dir / "shot.png");
        RgbImage shot = ReadPng(dir / "shot.png");
        const uint8_t* p = shot.At(width / 2, height / 2);
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::string view = "5/820.5/804.5";
    // The markers hidden, the middle of the view shows the land of the facet.
    std::vector<int> red = middle("?toggle=marks.csv#2/" + view);
    EXPECT_TRUE(red[0] > 200 && red[1] < 60 && red[2] < 60)
        << red[0] << "," << red[1] << "," << red[2];
    std::vector<int> blue = middle("?toggle=marks.csv&facet=4#2/" + view);
    EXPECT_TRUE(blue[2] > 200 && blue[0] < 60 && blue[1] < 60)
        << blue[0] << "," << blue[1] << "," << blue[2];
    const std::string dom = open("?facet=4#2/" + view, "--dump-dom");
    EXPECT_NE(dom.find("data-address=\"#4/" + view + "\""), std::string::npos) << dom;
    EXPECT_TRUE(std::regex_search(dom, std::regex("<a class=\"current\" data-facet=\"4\""))) << dom;
}

// The viewer shows one facet: FACET all (key or flag) is warned about and left off there,
// and kept for the batch run.
TEST(AllFacetsSettings, AllIsForTheBatchRun) {
    const struct {
        Program program;
        const char* flag;
        bool all;
    } cases[] = {{Program::View, "--facet=all", false},
                 {Program::Batch, "--facet=ALL", true},
                 {Program::Batch, "--quiet", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        CapturedLog log;
        std::ofstream(log.dir / "config.xml") << "<CONFIG><UO><FACET>all</FACET></UO></CONFIG>";
        const char* argv[] = {"varnel", c.flag};
        CommandLine line = ParseCommandLine(c.program, 2, argv);
        RunOptions options;
        ASSERT_EQ(LoadSettings(line, c.program, options), SettingsFile::Read);
        EXPECT_EQ(options.allFacets, c.all);
        EXPECT_EQ(log.Text().find("FACET all is for the batch run") != std::string::npos, !c.all)
            << log.Text();
    }
}

// The run's line counts each image by the passes expected of it, so it rises once from 0
// to the total over all of them, whatever each image's real number of passes.
TEST(RunProgress, CountsEveryImageOnOneLine) {
    std::unique_ptr<FILE, int (*)(FILE*)> sink(fopen("/dev/null", "w"), fclose);
    ASSERT_TRUE(sink);
    TerminalProgress line(sink.get());
    RunProgress run(line, {{10, 1.0}, {30, 3.0}});
    PassGeometry first;
    first.passColumnCount = 2;
    first.passRowCount = 2;  // 4 passes where 10 were expected
    PassGeometry second;
    second.passColumnCount = 6;
    second.passRowCount = 5;
    const struct {
        const PassGeometry* begin;  // null: an update
        int drawn, counted;
    } steps[] = {{&first, 0, 0},   {nullptr, 2, 5},   {nullptr, 4, 10},
                 {&second, 0, 10}, {nullptr, 15, 25}, {nullptr, 30, 40}};
    for (const auto& s : steps) {
        if (s.begin) {
            run.Begin(*s.begin);
        } else {
            run.Update(s.drawn);
        }
        EXPECT_EQ(run.Counted(s.drawn), s.counted) << s.drawn;
    }
}

}  // namespace
