// Markers files: the three formats read line by line (bad lines skipped with their line
// and reason), the format told by content, and a run that places them on its area.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestUtil.h"
#include "WorldTestUtil.h"
#include "loaders/MarkerFile.h"

namespace {

// A marker as "x,y,facet,name,icon,zoom" and a skipped line as "line: reason".
std::vector<std::string> Described(const MarkerList& list) {
    // Markers are listed first and skipped lines after them, whatever their order in the file, so
    // an expected list must be grouped the same way. The colour is left out of the text, which is
    // why it has a test of its own.
    std::vector<std::string> out;
    for (const Marker& m : list.markers) {
        out.push_back(std::to_string(m.line) + ": " + std::to_string(m.x) + "," +
                      std::to_string(m.y) + "," + std::to_string(m.facet) + "," + m.name + "," +
                      m.icon + "," + std::to_string(m.zoom));
    }
    for (const MarkerProblem& p : list.skipped) {
        out.push_back(std::to_string(p.line) + ": " + p.reason);
    }
    return out;
}

struct FileCase {
    const char* name;
    const char* fileName;
    std::string text;
    MarkerFormat format;
    std::vector<std::string> expected;  // the markers, then the skipped lines
};

// GoogleTest finds this overload by the argument's type and shows a case by its name instead of
// dumping the bytes of the struct.
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

const FileCase FILE_CASES[] = {
    {"Csv",
     "towns.csv",
     "x,y,facet,name,icon,color,zoom\n"
     "1496,1628,0,\"Britain, the capital\",town,yellow,3\n"
     "5275,1163,1,\"Say \"\"hi\"\"\",Moongate,#00ff00\r\n"
     "\n"
     "10,20,0,Short\n"
     "abc,20,0,Bad\n"
     "10,20,9,BadFacet\n"
     "7168,20,0,PastFacet0\n"
     "2304,5,2,PastFacet2\n"
     "10,20\n"
     "10,20,0,Name,icon,red,z\n"
     "1,2,0,Caf\xE9\n"
     "1,2,0,\n",
     MarkerFormat::Csv,
     {"2: 1496,1628,0,Britain, the capital,town,3", "3: 5275,1163,1,Say \"hi\",moongate,-1",
      "5: 10,20,0,Short,,-1", "6: x is not a number", "7: facet 9 is not 0..5",
      "8: coordinates 7168, 20 are outside facet 0", "9: coordinates 2304, 5 are outside facet 2",
      "10: missing fields (x,y,facet,name,icon,color[,zoom])", "11: zoom is not a number",
      "12: not UTF-8 text", "13: no name"}},
    {"CsvWithoutHeader",
     "m.txt",
     "\xEF\xBB\xBF"
     "1,2,0,First,point\n3,4,0,Second\n",
     MarkerFormat::Csv,
     {"1: 1,2,0,First,point,-1", "2: 3,4,0,Second,,-1"}},
    {"Automapper",
     "places.map",
     "3\n"
     "+town: 1496 1628 0 Britain\n"
     "-dungeon entrance: 5900 1200 1 Despise  Level 1 \n"
     "+shop:1 2 0 X\n"
     "+bank: 1 2\n"
     "garbage line\n"
     "+healer: 1 two 0 Name\n"
     "+gate: 1 2 0 Caf\xC3\n",
     MarkerFormat::Automapper,
     {"2: 1496,1628,0,Britain,town,-1", "3: 5900,1200,1,Despise  Level 1,dungeon,-1",
      "4: 1,2,0,X,shop,-1", "5: missing fields (x y facet name)",
      "6: not a marker line (+icon: x y facet name)", "7: y is not a number", "8: not UTF-8 text"}},
    {"Xml",
     "m.dat",
     "<?xml version=\"1.0\"?>\n"
     "<Markers>\n"
     "  <!-- <Marker X=\"1\" Y=\"1\" Name=\"in a comment\" Facet=\"0\"/> -->\n"
     "  <Marker X=\"1496\" Y=\"1628\" Name=\"Britain &amp; co &#65;\" Facet=\"0\" "
     "Icon=\"Town Hall\"/>\n"
     "  <marker icon='bank' facet='1' name='Bank' y='10'\n x='20' zoom='4'></marker>\n"
     "  <Marker X=\"5\" Name=\"NoY\" Facet=\"0\"/>\n"
     "  <Other X=\"1\" Y=\"1\"/>\n"
     "  <Marker X=\"5\" Y=\"5\" Name=\"Bad",
     MarkerFormat::Xml,
     {"4: 1496,1628,0,Britain & co A,town,-1", "5: 20,10,1,Bank,bank,4", "7: missing attribute y",
      "9: element not closed"}},
};

// The parameterized tests run under the suite name Formats/MarkerFiles, so the plain TESTs below
// can use MarkerFiles as their suite without clashing with this fixture.
class MarkerFiles : public testing::TestWithParam<FileCase> {};

TEST_P(MarkerFiles, ReadEachMarkerAndNameEachBadLine) {
    const FileCase& c = GetParam();
    MarkerList list = ParseMarkers(c.text, c.fileName);
    EXPECT_EQ(list.format, c.format);
    EXPECT_EQ(Described(list), c.expected);
}

// The case names become part of the test names, so each must be unique and hold letters, digits or
// underscores only.
INSTANTIATE_TEST_SUITE_P(Formats, MarkerFiles, testing::ValuesIn(FILE_CASES),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Colours are packed as 0xRRGGBB, as #00FF80 giving 0x00FF80 shows. An unknown name such as mauve
// does not cost the marker: all three are read, and the last only has hasColor false, so its color
// value is not checked. With an empty file name the format has to come from the text.
TEST(MarkerFiles, ColoursByNameOrHexAndDefaultOtherwise) {
    MarkerList list = ParseMarkers("1,1,0,A,x,yellow\n1,1,0,B,x,#00FF80\n1,1,0,C,x,mauve\n", "");
    ASSERT_EQ(list.markers.size(), 3u);
    EXPECT_TRUE(list.markers[0].hasColor);
    EXPECT_EQ(list.markers[0].color, 0xFFE040u);
    EXPECT_EQ(list.markers[1].color, 0x00FF80u);
    EXPECT_FALSE(list.markers[2].hasColor);
}

// Text that shows its format beats the extension, and near misses are included: "-1,2,0,A: B" has
// a leading sign and a colon yet is CSV, while "-town: 1 2 0 A, B" has a comma yet is Automapper.
// Only text with nothing in it falls back to the extension, which ignores case and is taken from
// the last part of the path, so "dir.txt/a" has none and reads as CSV.
TEST(MarkerFiles, FormatByContentThenByExtension) {
    const struct {
        std::string text;
        const char* fileName;
        MarkerFormat format;
    } cases[] = {
        {"<Markers/>", "a.csv", MarkerFormat::Xml},
        {"\xEF\xBB\xBF  <Marker/>", "", MarkerFormat::Xml},
        {"3\n1,2,0,A\n", "a.csv", MarkerFormat::Automapper},
        {"\n-town: 1 2 0 A, B", "a.xml", MarkerFormat::Automapper},
        {"-1,2,0,A: B", "a.txt", MarkerFormat::Csv},
        {"x,y,facet,name", "a.xml", MarkerFormat::Csv},
        {"", "a.XML", MarkerFormat::Xml},
        {"", "dir.txt/a", MarkerFormat::Csv},
        {"\n", "a.txt", MarkerFormat::Automapper},
        {"", "a.map", MarkerFormat::Automapper},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DetectMarkerFormat(c.text, c.fileName), c.format) << c.text << " " << c.fileName;
    }
}

// A run with markers files: the flat world with one raised cell, rendered as a web map.
class MarkersRun : public testing::Test {
protected:
    // Block numbers; a block is 8 cells wide, so the area starts at cell 800, 800 and ends at 815,
    // 815.
    static const int BX = 100, BY = 100;

    // One row for each outcome: High lies on the raised cell 805, 806; "oops" is a bad line; Far
    // at 801, 1 is above the area; Other is inside it but on facet 1. That makes 3 read and 1
    // skipped, with 1 shown, 1 outside and 1 of another facet. A change to these rows changes the
    // counts and the line number the tests expect.
    void SetUp() override {
        FlatWorld world(BX, BY);
        world.map.SetCell(8 * BX + 5, 8 * BY + 6, FlatWorld::TEXTURED, 7);
        world.Write(dir);
        std::ofstream(dir / "towns.csv") << "x,y,facet,name,icon,color\n"
                                         << 8 * BX + 5 << "," << 8 * BY + 6 << ",0,High,town\n"
                                         << "oops,1,0,Bad\n"
                                         << 8 * BX + 1 << ",1,0,Far,town\n"
                                         << 8 * BX + 1 << "," << 8 * BY + 1 << ",1,Other\n";
        // Gate stands at 815, 800, in the last column of the area, so it is shown only if MAXX is
        // inclusive.
        std::ofstream(dir / "gates.txt")
            << "3\n+moongate: " << 8 * BX + 15 << " " << 8 * BY << " 0 Gate \"<b>\"\n";
    }

    // Writes the config with `markers` placed inside its UO element, runs the program with `flags`
    // and returns its exit status. Standard output goes to `out` and standard error to err.txt.
    // The config stream is a temporary that closes at the end of its statement, so the file is
    // complete before the program starts.
    int Render(const std::string& markers, const std::string& flags, std::string* out) {
        std::ofstream(dir / "config.xml")
            << "<CONFIG><UO><MINX>" << 8 * BX << "</MINX><MINY>" << 8 * BY << "</MINY><MAXX>"
            << 8 * BX + 15 << "</MAXX><MAXY>" << 8 * BY + 15
            << "</MAXY><MULPATH>.</MULPATH><OUTPUT>map/</OUTPUT>" << markers << "</UO></CONFIG>";
        // The map of an earlier call in the same test must go, or the checks that map.json and
        // markers.json do not exist would find the old ones.
        std::filesystem::remove_all(dir / "map");
        out->clear();
        return RunIn(dir.path, std::string(VARNEL_EXE) + " " + flags + " 2>err.txt", out);
    }

    TempDir dir;
};

TEST_F(MarkersRun, MarkersOfTheAreaGoToTheMapWithTheirAltitude) {
    std::string out;
    // The spaces around towns.csv and the semicolon between the names are part of the test: they
    // must not end up in the file names.
    ASSERT_EQ(Render("<MARKERS> towns.csv ;gates.txt</MARKERS>", "", &out), 0)
        << ReadText(dir / "err.txt");
    EXPECT_NE(out.find("Markers towns.csv (csv): 3 read, 1 skipped; 1 shown, 1 outside the area, "
                       "1 of other facets\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Markers gates.txt (automapper): 1 read, 0 skipped; 1 shown"),
              std::string::npos)
        << out;
    std::string log = ReadText(dir / "err.txt");
    EXPECT_NE(log.find("towns.csv:3: marker skipped: x is not a number"), std::string::npos) << log;
    std::string json = ReadText(dir / "map/markers.json");
    EXPECT_NE(json.find("\"files\": [\"towns.csv\", \"gates.txt\"]"), std::string::npos) << json;
    // The CSV row holds no altitude, so the 7 can only come from the map cell under the marker. It
    // has no colour either, and gets white. The text stops before the zoom value, which this test
    // leaves open.
    EXPECT_NE(json.find("{\"x\": 805, \"y\": 806, \"z\": 7, \"name\": \"High\", \"icon\": "
                        "\"town\", \"color\": \"#ffffff\", \"zoom\": "),
              std::string::npos)
        << json;
    // A name cannot end the page's script.
    EXPECT_NE(json.find("\"name\": \"Gate \\\"\\u003cb>\\\"\""), std::string::npos) << json;
    // The number is an index into the "files" list above, so 1 means gates.txt.
    EXPECT_NE(json.find("\"file\": 1}"), std::string::npos) << json;
    EXPECT_NE(ReadText(dir / "map/index.html").find("\"name\": \"High\""), std::string::npos);
}

TEST_F(MarkersRun, FlagsReplaceTheKeyAndAMissingFileStopsTheRun) {
    std::string out;
    // The file named by the key does not exist, so exit status 0 shows that the flags replace the
    // key rather than add to it. The files are then reported in the order of the flags.
    ASSERT_EQ(
        Render("<MARKERS>nothere.csv</MARKERS>", "--markers gates.txt --markers towns.csv", &out),
        0)
        << ReadText(dir / "err.txt");
    EXPECT_LT(out.find("Markers gates.txt"), out.find("Markers towns.csv")) << out;

    // The readable towns.csv comes first, yet standard output stays empty: a missing file must
    // stop the run before it reports or draws anything.
    ASSERT_EQ(Render("<MARKERS>towns.csv;nothere.csv</MARKERS>", "", &out), 1);
    EXPECT_EQ(out, "");
    EXPECT_NE(ReadText(dir / "err.txt").find("Cannot read the markers file nothere.csv"),
              std::string::npos);
    EXPECT_FALSE(std::ifstream(dir / "map/map.json").good());

    // With no markers asked for, neither the report line nor markers.json appears.
    ASSERT_EQ(Render("", "", &out), 0);
    EXPECT_EQ(out.find("Markers"), std::string::npos) << out;
    EXPECT_FALSE(std::ifstream(dir / "map/markers.json").good());
}

}  // namespace
