// The command line of varnel and varnel-view, run as the real executables: flags, their
// overrides of the settings file, refused command lines, the live progress line on a
// terminal, --info, and the installed files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <regex>
#include <set>

#include "TestUtil.h"
#include "loaders/UopFile.h"
#include "writer/MapWriter.h"
#include "writer/RadarColWriter.h"
#include "writer/UopWriter.h"
#include "writer/WorldGen.h"

namespace {

using Keys = std::map<std::string, std::string>;
using writer::UopWriter;

// The settings of the fixture: a flat 2 x 2-block world in world/, rendered at detail 1.
const Keys BASE_KEYS = {{"MULPATH", "world"}, {"MINX", "8"},   {"MINY", "8"},        {"MAXX", "23"},
                        {"MAXY", "23"},       {"DETAIL", "1"}, {"OUTPUT", "out.bmp"}};

// Takes keys by value, so BASE_KEYS stays as it is for the next case. A change replaces the value
// of a key already there and adds one that is not; there is no way to take a key out.
Keys With(Keys keys, const Keys& changes) {
    for (const auto& change : changes) {
        keys[change.first] = change.second;
    }
    return keys;
}

// Replaces the file if it exists, and the stream closes on return, so a program started afterwards
// reads the whole text. Values go in without XML escaping: a value with < or & would break the
// document, while blanks and line breaks arrive as given, which the SettingsSlip cases rely on.
// Every key lands under UO, so keys of other sections cannot be set this way.
void WriteConfig(const std::string& path, const Keys& keys) {
    std::ofstream out(path);
    out << "<CONFIG><UO>";
    for (const auto& k : keys) {
        out << "<" << k.first << ">" << k.second << "</" << k.first << ">";
    }
    out << "</UO></CONFIG>";
}

// What one run of a program left behind. The status keeps -1, which no case expects, until a run
// fills it in.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

class CommandLineRun : public ::testing::Test {
protected:
    // Fills blocks 1 and 2 each way. A block is 8 cells wide, so they cover cells 8 to 23, exactly
    // the area BASE_KEYS asks for. No art, textures or hues are written, so even a successful run
    // of this fixture may log that it could not load them.
    void SetUp() override {
        std::filesystem::create_directory(dir / "world");
        writer::MapWriter map;
        for (int bx = 1; bx <= 2; ++bx) {
            for (int by = 1; by <= 2; ++by) {
                // The last argument differs for each block: 1 for (1, 1), -2 for (1, 2), 5 for (2,
                // 1) and 2 for (2, 2).
                map.FillBlock(bx, by, 3, static_cast<int8_t>(bx * 4 - by * 3));
            }
        }
        map.Write(dir / "world/map0.mul", dir / "world/statics0.mul", dir / "world/staidx0.mul");
        writer::RadarColWriter colours;
        // The same 3 the blocks are filled with, so a radar map of this world has a colour for the
        // land it meets.
        colours.SetLand(3, 0x3E0);
        colours.Write(dir / "world/radarcol.mul");
        WriteConfig(dir / "config.xml", BASE_KEYS);
    }

    // The pieces are joined into one shell command: env holds assignments put before the program
    // name, and args may hold a redirection of its own, such as the < piped.xml used further down.
    // Standard error goes through err.txt, which is deleted once read so that Made() does not
    // count it as output of the program.
    RunResult Run(const std::string& exe, const std::string& args, const std::string& env = "") {
        RunResult r;
        r.status = RunIn(dir.path, env + " " + exe + " " + args + " 2>err.txt", &r.out);
        r.err = ReadText(dir / "err.txt");
        std::filesystem::remove(dir / "err.txt");
        return r;
    }

    // Files in the fixture's folder that the fixture did not make.
    std::set<std::string> Made() const {
        // Looks at the top level only: a folder made by a run counts as one name, whatever is in
        // it.
        std::set<std::string> made;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
            std::string name = entry.path().filename();
            // other.xml is left out because FlagOverride writes it for every case, also for those
            // that do not name it. Any further input file a test writes into this folder would be
            // reported as made.
            if (name != "config.xml" && name != "world" && name != "other.xml") {
                made.insert(name);
            }
        }
        return made;
    }

    // Made() returns its own set, so deleting here does not disturb a directory iteration in
    // progress. std::filesystem::remove takes away files and empty folders; a folder with contents
    // would need remove_all.
    void RemoveMade() {
        for (const std::string& name : Made()) {
            std::filesystem::remove(dir / name);
        }
    }

    TempDir dir;
};

// A run with flags against one without flags whose settings file holds what the flags say:
// the same standard output, log and image.
struct OverrideCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // characters GoogleTest accepts there.
    const char* name;
    Keys fileKeys;  // changes to the fixture's keys in config.xml for the run with flags
    // Inserted into the shell command as written, so several flags are simply separated by blanks.
    const char* flags;
    Keys meantKeys;                 // changes to the fixture's keys that the flags stand for
    const char* image = "out.bmp";  // the image both runs write
    // Shell assignments such as VARNEL_THREADS=bogus; they apply to that one run and do not reach
    // the test process.
    const char* env = "";           // environment of the run with flags
    // The environment of the run without flags. Thread count is set here rather than in the
    // settings file: --threads 1 over a bogus variable is compared with the variable saying 1.
    const char* meantEnv = "";
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case would be shown as a dump of the object's bytes.
void PrintTo(const OverrideCase& c, std::ostream* os) {
    *os << c.name;
}

// Members left out at the end of a row take the defaults of OverrideCase. The meant keys list just
// what differs from BASE_KEYS: Area sets 8 16 15 23 but names three keys, as MAXY is 23 already.
// Where config.xml says MULPATH nowhere, the run can only succeed if the flag really replaces that
// value. The table is built from BASE_KEYS' type but not its contents; those are merged in when
// the test runs.
const OverrideCase OVERRIDE_CASES[] = {
    {"Area", {}, "--area 8 16 15 23", {{"MINX", "8"}, {"MINY", "16"}, {"MAXX", "15"}}},
    {"NegativeArea",
     {},
     "--area -20 -12 9 9",
     {{"MINX", "-20"}, {"MINY", "-12"}, {"MAXX", "9"}, {"MAXY", "9"}}},
    {"Detail", {}, "--detail 0", {{"DETAIL", "0"}}},
    {"DetailOverFileOutOfRange", {{"DETAIL", "12"}}, "--detail 2", {{"DETAIL", "2"}}},
    {"Output", {}, "--output flag.bmp", {{"OUTPUT", "flag.bmp"}}, "flag.bmp"},
    {"Textures", {{"TEXTURES", "texid"}}, "--textures tile", {{"TEXTURES", "tile"}}},
    {"StyleInAnyCaseAsTheKeyTakesIt", {}, "--style Radar", {{"STYLE", "radar"}}},
    {"Hues", {{"HUES", "0"}}, "--hues", {{"HUES", "1"}}},
    {"NoDiffs", {{"DIFFS", "1"}}, "--no-diffs", {{"DIFFS", "0"}}},
    {"Mulpath", {{"MULPATH", "nowhere"}}, "--mulpath world", {}},
    {"Config", {{"MULPATH", "nowhere"}}, "--config other.xml", {{"DETAIL", "2"}}},
    {"ThreadsOverEnvironment",
     {},
     "--threads 1",
     {},
     "out.bmp",
     "VARNEL_THREADS=bogus",
     "VARNEL_THREADS=1"},
    {"Several",
     {{"MULPATH", "nowhere"}},
     "--detail 2 --mulpath world --output x.bmp",
     {{"DETAIL", "2"}, {"OUTPUT", "x.bmp"}},
     "x.bmp"},
};

// Joins the world of CommandLineRun with a table row. GoogleTest makes a new fixture object for
// each row, so SetUp builds the world again and rows do not depend on each other's order.
class FlagOverride : public CommandLineRun, public ::testing::WithParamInterface<OverrideCase> {};

// Two runs in one folder: first with the flags, then with a settings file that says the same. The
// first image is read into memory and its file deleted before the second run, since both runs
// write to the same name.
TEST_P(FlagOverride, RunsAsTheSettingsFileSayingTheSame) {
    const OverrideCase& c = GetParam();
    // --config names other.xml: it holds what is meant, config.xml does not.
    WriteConfig(dir / "other.xml", With(BASE_KEYS, c.meantKeys));
    // Replaces the file SetUp wrote. For most rows it equals the base settings; for the others it
    // holds a value the flag has to win over.
    WriteConfig(dir / "config.xml", With(BASE_KEYS, c.fileKeys));
    RunResult flagged = Run(VARNEL_EXE, c.flags, c.env);
    // Stops the case here, as a failed run leaves no image worth comparing.
    ASSERT_EQ(flagged.status, 0) << flagged.err;
    // Compares the whole set of names, so a run told to write flag.bmp fails the test if it writes
    // out.bmp as well.
    EXPECT_EQ(Made(), std::set<std::string>{c.image});
    std::vector<uint8_t> image = ReadAll(dir / c.image);
    // Without this the last check could read the first run's file and pass although the second run
    // wrote nothing.
    RemoveMade();

    WriteConfig(dir / "config.xml", With(BASE_KEYS, c.meantKeys));
    RunResult meant = Run(VARNEL_EXE, "", c.meantEnv);
    ASSERT_EQ(meant.status, 0) << meant.err;
    EXPECT_EQ(flagged.out, meant.out);
    EXPECT_EQ(flagged.err, meant.err);
    // A BMP file starts with a 14-byte file header and a 40-byte information header, 54 bytes
    // together, so a larger file holds something after its headers. It keeps two equally empty
    // images from passing as equal.
    EXPECT_GT(image.size(), 54u);
    // Compared inside EXPECT_TRUE, so a mismatch reports a plain false and not a listing of image
    // bytes.
    EXPECT_TRUE(image == ReadAll(dir / c.image));
}

// The generator turns each row's name into the test name, for example
// Flags/FlagOverride.RunsAsTheSettingsFileSayingTheSame/Area, which is what a test filter has to
// match.
INSTANTIATE_TEST_SUITE_P(Flags, FlagOverride, ::testing::ValuesIn(OVERRIDE_CASES),
                         [](const auto& tested) { return std::string(tested.param.name); });

// What a command line prints, its exit status and the files it leaves.
struct OutcomeCase {
    const char* name;
    bool view;  // varnel-view instead of varnel
    const char* args;
    // In this table 0 is success, 1 a run that started and failed, and 2 a command line or
    // settings file that was refused before any work.
    int status;
    // The test uses regex_search, so a pattern covers the whole output only where it brings its
    // own ^ and $. The pattern ^$ asks for no output at all.
    const char* out;   // regular expression for the whole of standard output
    const char* err;   // regular expression searched in standard error
    const char* made;  // the file made, or ""
};

void PrintTo(const OutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

// A macro and not a function, because neighbouring string literals are joined at compile time:
// both arguments have to be literals. The text becomes part of a regular expression anchored at
// both ends, so | and parentheses in it need escaping, and nothing may be printed besides the
// message and the hint. A .* in it cannot run past the message, since a dot does not match a line
// break.
#define REFUSED(program, what) \
    "^" program ": " what "\nTry '" program " --help' for more information.\n$"

// Numeric flags are tried just outside their range: 11 for a detail of 0..10, 6 for a facet of
// 0..5, 101 for a quality of 0..100, and both 0 and 17 for the threads. Patterns use [\s\S] where
// text may span lines, as a dot stops at a line break. Quiet starts with a negative lookahead: no
// "SYS |" anywhere in standard error, while the error about the art file must still be there.
const OutcomeCase OUTCOME_CASES[] = {
    {"NoFlags", false, "", 0,
     "Bitmap Size: \\d+ \\d+\nCreating Bitmap .*\nRendering Area \\(8/8\\) to \\(23/23\\)\n"
     "Rendering 1 blocks \\.\\.\\.0\\.\\.\\.done\n",
     "", "out.bmp"},
    {"Quiet", false, "--quiet", 0, "", "^(?![\\s\\S]*SYS \\|)[\\s\\S]*Could not load art file",
     "out.bmp"},
    {"QuietKeepsErrors", false, "--quiet --output no/such/dir.bmp", 1, "",
     "Error .*Unable to open the output file no/such/dir.bmp", ""},
    {"Help", false, "--help", 0, "^Renders an area[\\s\\S]*Usage: varnel \\[OPTIONS\\][\\s\\S]*",
     "^$", ""},
    {"Version", false, "--version", 0, "^varnel " VARNEL_VERSION "( \\(git [^)]+\\))?\n$", "^$",
     ""},
    {"UnknownFlag", false, "--bogus", 2, "^$", REFUSED("varnel", "unknown option --bogus"), ""},
    {"StrayArgument", false, "out.bmp", 2, "^$", REFUSED("varnel", "unexpected argument out.bmp"),
     ""},
    {"MissingValue", false, "--detail", 2, "^$", REFUSED("varnel", "--detail: .*"), ""},
    {"WordForNumber", false, "--detail abc", 2, "^$",
     REFUSED("varnel", "--detail: 'abc' is not a whole number in 0..10"), ""},
    {"DetailOutOfRange", false, "--detail 11", 2, "^$", REFUSED("varnel", "--detail: '11'.*"), ""},
    {"ThreeOfFourValues", false, "--area 1 2 3", 2, "^$", REFUSED("varnel", "--area: .*"), ""},
    {"FractionInArea", false, "--area 1 2 3 4.5", 2, "^$", REFUSED("varnel", "--area: '4.5'.*"),
     ""},
    {"NoThreads", false, "--threads 0", 2, "^$", REFUSED("varnel", "--threads: '0'.*"), ""},
    {"TooManyThreads", false, "--threads 17", 2, "^$", REFUSED("varnel", "--threads: '17'.*"), ""},
    {"FlagTwice", false, "--detail 1 --detail 2", 2, "^$", REFUSED("varnel", "--detail: .*"), ""},
    {"WordForAFlag", false, "--quiet=maybe", 2, "^$", REFUSED("varnel", ".*--quiet.*"), ""},
    {"ValueForHues", false, "--hues 1", 2, "^$", REFUSED("varnel", "unexpected argument 1"), ""},
    {"ViewRefusesHues", true, "--hues", 2, "^$", REFUSED("varnel-view", "unknown option --hues"),
     ""},
    {"FacetReachesTheMapReader", false, "--facet 2", 1, "", "world/map2.mul", ""},
    {"FacetOutOfRange", false, "--facet 6", 2, "^$", REFUSED("varnel", "--facet: '6'.*"), ""},
    {"FacetWord", false, "--facet some", 2, "^$",
     REFUSED("varnel", "--facet: .some. is not a whole number in 0..5 or all"), ""},
    {"UnknownTextures", false, "--textures art", 2, "^$",
     REFUSED("varnel", "--textures: 'art' is not one of tile\\|texid"), ""},
    {"TexturesOnlyInTheCaseTheKeyTakes", false, "--textures TexId", 2, "^$",
     REFUSED("varnel", "--textures: 'TexId' is not one of tile\\|texid"), ""},
    {"UnknownStyleInAnyCase", false, "--style Flat", 2, "^$",
     REFUSED("varnel", "--style: 'Flat' is not one of isometric\\|radar"), ""},
    {"UnknownTileFormat", false, "--tile-format jpeg", 2, "^$",
     REFUSED("varnel", "--tile-format: 'jpeg' is not one of png\\|webp"), ""},
    {"TileQualityOutOfRange", false, "--tile-quality 101", 2, "^$",
     REFUSED("varnel", "--tile-quality: '101' is not a whole number in 0..100"), ""},
    {"AreaGivenBackwards", false, "--area 23 8 8 23", 2, "^$",
     REFUSED("varnel", "--area: MINX is greater than MAXX \\(23 > 8\\)"), ""},
    {"AreaUpsideDown", false, "--area 8 23 23 8", 2, "^$",
     REFUSED("varnel", "--area: MINY is greater than MAXY \\(23 > 8\\)"), ""},
    {"ViewAreaGivenBackwards", true, "--area 23 8 8 23", 2, "^$",
     REFUSED("varnel-view", "--area: MINX is greater than MAXX \\(23 > 8\\)"), ""},
    {"MissingConfig", false, "--config missing.xml", 2, "^$",
     "^varnel: missing.xml: cannot open the settings file\n$", ""},
    {"MalformedConfig", false, "--config world/map0.mul", 2, "^$",
     "^varnel: world/map0.mul: not a settings file", ""},
    {"ViewHelp", true, "--help", 0, "^A window[\\s\\S]*--area MINX MINY MAXX MAXY[\\s\\S]*", "^$",
     ""},
    {"ViewVersion", true, "--version", 0, "^varnel-view " VARNEL_VERSION "( \\(git [^)]+\\))?\n$",
     "^$", ""},
    {"ViewRefusesBatchFlags", true, "--output x.bmp", 2, "^$",
     REFUSED("varnel-view", "unknown option --output"), ""},
    {"ViewRefusesBadArea", true, "--area a 2 3 4", 2, "^$", REFUSED("varnel-view", "--area: 'a'.*"),
     ""},
    {"ViewMissingConfig", true, "--config missing.xml", 2, "^$",
     "^varnel-view: missing.xml: cannot open the settings file\n$", ""},
};

class FlagOutcome : public CommandLineRun, public ::testing::WithParamInterface<OutcomeCase> {};

// Each row starts one process and checks all of its visible results: exit status, both streams and
// the files left. The checks are EXPECTs, so one failing row shows everything that differs at
// once.
TEST_P(FlagOutcome, PrintsExitsAndWritesAsExpected) {
    const OutcomeCase& c = GetParam();
    // The rows for varnel-view ask for help or the version, or are refused. This call waits for
    // the program to end, so a row that really started the viewer would hold up the test run.
    RunResult r = Run(c.view ? VARNEL_VIEW_EXE : VARNEL_EXE, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(c.out))) << r.out;
    EXPECT_TRUE(std::regex_search(r.err, std::regex(c.err))) << r.err;
    std::set<std::string> made;
    if (*c.made) {
        made.insert(c.made);
    }
    // Compares complete sets: a refused command line has to leave no file at all, and a successful
    // one exactly the one named.
    EXPECT_EQ(Made(), made);
}

INSTANTIATE_TEST_SUITE_P(Flags, FlagOutcome, ::testing::ValuesIn(OUTCOME_CASES),
                         [](const auto& tested) { return std::string(tested.param.name); });

// --help names every flag of its program and every settings key with its default.
TEST_F(CommandLineRun, HelpListsEveryFlagAndKeyWithItsDefault) {
    // Flags of the batch program alone: they have to appear in its help and be absent from the
    // viewer's.
    const char* batchOnly[] = {"--detail N", "--output PATH", "--threads N",
                               "--quiet",    "--info",        "--wait"};
    // Searched as plain text, column padding included, so a change to the layout of the key table
    // fails here as well as a changed default. The quoted numbers are the built-in defaults, not
    // the values of the fixture's config.xml.
    const char* both[] = {"--config FILE",
                          "--mulpath DIR",
                          "--area MINX MINY MAXX MAXY",
                          "--no-diffs",
                          "UO/DIFFS        \"1\"",
                          "--help",
                          "--version",
                          "UO/MINX         \"1880\"",
                          "UO/MAXY         \"2680\"",
                          "UO/OUTPUT       \"output.bmp\"",
                          "UO/DETAIL       \"0\"",
                          "UO/MULPATH      \"\"",
                          "GFX/WIDTH       \"640\"",
                          "NET/PASSWORD",
                          "Exit status"};
    std::string batch = Run(VARNEL_EXE, "--help").out;
    std::string view = Run(VARNEL_VIEW_EXE, "--help").out;
    for (const char* text : both) {
        EXPECT_NE(batch.find(text), std::string::npos) << text;
        EXPECT_NE(view.find(text), std::string::npos) << text;
    }
    for (const char* text : batchOnly) {
        EXPECT_NE(batch.find(text), std::string::npos) << text;
        // The opposite check for the viewer: a flag it refuses must not be advertised in its help.
        EXPECT_EQ(view.find(text), std::string::npos) << text;
    }
}

// The child's standard error is a pseudo-terminal, its standard output a file; returns
// what the terminal received.
std::string RunOnTerminal(const std::string& dir, const std::string& args, int* status) {
    // A pseudo-terminal has two ends: the child writes to the slave as if it were a screen, and
    // the test reads the same bytes from the master.
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        // Leaves *status as the caller set it, and the text shows up as the terminal's contents in
        // the failure message.
        return "openpty failed";
    }
    pid_t child = fork();
    // From here to execl the code runs in the copied process, where it only sets up descriptors,
    // folder and environment. Every way out of this block is _exit or a successful execl, so the
    // child never returns into the test program.
    if (child == 0) {
        close(master);
        // Opened by its full path before the change of folder, and cut to nothing if an earlier
        // run left one. The result is checked together with chdir on the next line.
        int out = open((dir + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (chdir(dir.c_str()) != 0 || out < 0) {
            // _exit and not exit: the child holds a copy of the parent's buffers and exit
            // handlers, and exit would flush and run them a second time. 127 is the status a shell
            // gives for a command it could not run.
            _exit(127);
        }
        dup2(out, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        // Fixes the terminal type, so the result does not depend on where the tests are started.
        setenv("TERM", "xterm", 1);
        // With exec the shell is replaced by varnel in the same process, so the status waitpid
        // collects is varnel's own.
        std::string command = std::string("exec ") + VARNEL_EXE + " " + args;
        // execl takes a variable argument list that ends at a null pointer; the cast makes sure a
        // pointer is passed there and not an integer.
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent has to give up its copy of the slave. While any process holds it open, the read
    // below would keep waiting after the child has ended, and the test would hang.
    close(slave);
    std::string seen;
    char buf[4096];
    ssize_t n;
    // Reads until the child is done before waiting for it. A terminal's buffer is small, so a
    // child with much to print would block on a full buffer while a parent that waited first would
    // never empty it.
    while ((n = read(master, buf, sizeof buf)) > 0) {  // EIO once the child is gone
        seen.append(buf, static_cast<size_t>(n));
    }
    close(master);
    // Collects the child so that no zombie is left. A child ended by a signal has no exit code and
    // is reported as -1, which the callers' check for 0 turns into a failure.
    int raw = 0;
    waitpid(child, &raw, 0);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return seen;
}

// The total is fixed at 4 because the settings of the test give 2 x 2 passes; another area or
// detail needs another number here. The time left may be dashes instead of a time.
const char LIVE_LINE[] =
    "passes \\d+/4  \\d+%  elapsed \\d+:\\d\\d  left (\\d+:\\d\\d|--:--)  \\d+\\.\\d MP/s";
// Save the cursor (ESC 7), go down one line (ESC D), return to the first column, erase to the end
// of the line (ESC [K), restore the cursor (ESC 8). An octal escape takes at most three digits, so
// \0337 is ESC followed by the character 7. There is no line feed in it, so the terminal passes it
// on without the usual translation and it can be searched for byte by byte.
const char ERASE[] = "\0337\033D\r\033[K\0338";

// Three runs of the same settings: on a terminal, with standard error redirected, and on a
// terminal with --quiet. The first must show the progress line, the other two must not.
TEST_F(CommandLineRun, ProgressLineOnlyOnATerminalAndErasedAtTheEnd) {
    // 2 x 2 passes: the area at detail 0 is over 1024 pixels each way.
    WriteConfig(dir / "config.xml",
                With(BASE_KEYS, {{"MAXX", "39"}, {"MAXY", "39"}, {"DETAIL", "0"}}));
    // Starts at a failing value, as RunOnTerminal does not set it when no terminal can be opened.
    int status = -1;
    std::string terminal = RunOnTerminal(dir.path, "", &status);
    ASSERT_EQ(status, 0) << terminal;
    EXPECT_TRUE(std::regex_search(terminal, std::regex(LIVE_LINE))) << terminal;
    EXPECT_NE(terminal.find("\r"), std::string::npos);
    // Erased after the last line drawn, before the log's shut-down lines.
    size_t erased = terminal.rfind(ERASE);
    // rfind gives the last erase; no "passes" after it means that no line was drawn again once it
    // was cleared. ASSERT guards the next search, which would otherwise start from npos.
    ASSERT_NE(erased, std::string::npos) << terminal;
    EXPECT_EQ(terminal.find("passes", erased), std::string::npos);
    // Kept in memory because the --quiet run further down writes out.txt anew.
    std::string outOnTerminal = ReadText(dir / "out.txt");
    std::filesystem::remove(dir / "out.txt");

    // Standard error redirected: no line, and standard output is the same.
    RunResult redirected = Run(VARNEL_EXE, "", "TERM=xterm");
    ASSERT_EQ(redirected.status, 0);
    EXPECT_EQ(redirected.out, outOnTerminal);
    EXPECT_EQ(redirected.err.find("passes"), std::string::npos);
    // Not a single escape character may reach a redirected log, even though TERM names a capable
    // terminal: what counts is that standard error is not one.
    EXPECT_EQ(redirected.err.find('\033'), std::string::npos);

    // --quiet on a terminal: nothing of the progress anywhere.
    terminal = RunOnTerminal(dir.path, "--quiet", &status);
    ASSERT_EQ(status, 0) << terminal;
    EXPECT_EQ(terminal.find("passes"), std::string::npos) << terminal;
    // out.txt was cut to nothing when this run began, so the text checked is its own: --quiet
    // silences standard output too.
    EXPECT_EQ(ReadText(dir / "out.txt"), "");
}

// --info on generated, empty and damaged folders.
class InfoReport : public ::testing::Test {
protected:
    // Like CommandLineRun::Run, but err.txt stays in the folder; the test of the empty folder
    // counts it as the one entry allowed. The folder holds no config.xml, so each test passes its
    // settings as flags.
    RunResult Info(const std::string& args) {
        RunResult r;
        r.status =
            RunIn(dir.path, std::string(VARNEL_EXE) + " --info " + args + " 2>err.txt", &r.out);
        r.err = ReadText(dir / "err.txt");
        return r;
    }
    // With `diffs` the facet's diff files too.
    writer::WorldSummary Generate(int facet = 0, bool modern = false,
                                  const std::string& folder = "world", bool diffs = false) {
        writer::WorldOptions o;
        o.facet = facet;
        o.modern = modern;
        o.newerTileData = modern;  // as in current clients
        o.diffs = diffs;
        o.outDir = dir / folder;
        // The origin in blocks, with the size below it, explains the area the tests ask for. Cells
        // run from 10 * 8 = 80 to (10 + 3) * 8 - 1 = 103 across and from 20 * 8 = 160 to (20 + 2)
        // * 8 - 1 = 175 down, hence --area 80 160 103 175. Change one and the other has to follow.
        o.blockX = 10;
        o.blockY = 20;
        o.blocksWide = 3;
        o.blocksHigh = 2;
        std::filesystem::create_directory(o.outDir);
        // The summary returned counts what was written, which gives the tests an expected value
        // that does not come from the report itself.
        return writer::GenerateWorld(o);
    }
    // An index record takes 12 bytes. The division drops an incomplete record at the end, so this
    // is the number of whole entries.
    uint64_t Entries(const std::string& file) {
        return std::filesystem::file_size(dir / file) / 12;
    }
    // Plain text search, so dots and parentheses in the expected lines need no escaping, unlike in
    // the regular expressions beside it.
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
    TempDir dir;
};

TEST_F(InfoReport, GeneratedFolderCanBeRendered) {
    writer::WorldSummary world = Generate();
    // The area is exactly the part that Generate() fills with its default arguments.
    RunResult r = Info("--mulpath world --area 80 160 103 175");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const char* file :
         {"map0.mul", "statics0.mul", "staidx0.mul", "art.mul", "artidx.mul", "texmaps.mul",
          "texidx.mul", "tiledata.mul", "hues.mul", "fonts.mul", "gumpart.mul", "gumpidx.mul",
          "anim.mul", "anim.idx", "skills.mul", "skills.idx"}) {
        std::string size =
            std::to_string(std::filesystem::file_size(dir / ("world/" + std::string(file))));
        // The line break and two blanks in front tie the name to the start of a table row. The two
        // blanks after the size keep a size of 120 from matching a row that says 1200.
        EXPECT_TRUE(std::regex_search(
            r.out, std::regex(std::string("\n  ") + file + " +found +" + size + "  ")))
            << file;
    }
    // 768 * 512 is 393216: the map file holds all blocks of the facet, although only 3 x 2 of them
    // were asked for. In cells that is 768 * 8 = 6144 by 512 * 8 = 4096.
    EXPECT_TRUE(
        Has(r.out, "Map: facet 0, 768 x 512 blocks (6144 x 4096 cells); map0.mul holds 393216"));
    EXPECT_TRUE(Has(r.out, std::to_string(world.statics) + " statics in statics0.mul")) << r.out;
    EXPECT_TRUE(Has(
        r.out, "Art: artidx.mul has " + std::to_string(Entries("world/artidx.mul")) + " entries"));
    EXPECT_TRUE(Has(r.out, "Textures: texidx.mul has " +
                               std::to_string(Entries("world/texidx.mul")) + " entries"));
    EXPECT_TRUE(Has(r.out, "Area: cells 80..103 x 160..175, blocks 10..12 x 20..21"));
    EXPECT_FALSE(Has(r.out, "damaged"));
    EXPECT_TRUE(Has(r.out, "\nRender: possible\n"));
    // A sound folder gives no warning on the way to the report.
    EXPECT_EQ(r.err, "");
}

TEST_F(InfoReport, EmptyFolderCannotBeRendered) {
    RunResult r = Info("");
    EXPECT_EQ(r.status, 1);
    // Nothing was generated and no settings file written, so the defaults decide and the client
    // files are looked for in the test's own folder.
    EXPECT_TRUE(Has(r.out, "Settings: config.xml not read; built-in defaults"));
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n  map0.mul +missing ")));
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n  tiledata.mul +missing ")));
    // The reason names the file by its full path, although no folder was given on the command
    // line.
    EXPECT_TRUE(Has(r.out, "Render: not possible: " + dir.path + "/map0.mul is missing")) << r.out;
    EXPECT_FALSE(Has(r.out, "Render: possible"));
    // Nothing but the log is written.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

TEST_F(InfoReport, DamagedIndexesAreCountedAndTheMapStillRenders) {
    Generate();
    // Statics of block 0 point far past the statics file; the art index is cut mid-entry.
    std::fstream index(dir / "world/staidx0.mul", std::ios::in | std::ios::out | std::ios::binary);
    // Overwrites the first 8 of the 12 bytes of record 0: an offset close to the largest 32-bit
    // value and a length that is not zero, so that the record claims data beyond the end of the
    // file.
    const int32_t farAway[2] = {0x7FFFFF00, 70};
    index.write(reinterpret_cast<const char*>(farAway), sizeof farAway);
    // Closing writes the buffered bytes out before varnel opens the file. Opening for both reading
    // and writing is what kept the rest of the index; writing alone would have emptied it.
    index.close();
    // A record has 12 bytes, so cutting off 5 leaves 12 - 5 = 7 bytes of the last one, the number
    // the report has to give.
    std::filesystem::resize_file(dir / "world/artidx.mul",
                                 std::filesystem::file_size(dir / "world/artidx.mul") - 5);
    RunResult r = Info("--mulpath world");
    // Damage is reported without making the folder unusable: the status stays 0 and a render stays
    // possible.
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "; 1 damaged (outside statics0.mul)")) << r.out;
    EXPECT_TRUE(Has(r.out, "; 7 bytes after the last whole entry")) << r.out;
    EXPECT_TRUE(Has(r.out, "Render: possible"));
}

// The report follows the files a render reads: the facet's map files, and the containers
// of a modern folder in place of the classic map, art and gumps.
TEST_F(InfoReport, NamesTheFilesARenderReads) {
    // One folder, one question and the expected answer. The generated facet and the one asked for
    // are separate, so that a facet whose map is absent can be asked for.
    struct Case {
        const char* name;
        bool modern;
        int facet;       // generated
        int askedFacet;  // --facet
        int status;
        std::vector<std::string> found;
        std::vector<std::string> lines;
    };
    // The sizes follow from blocks of 8 cells: facet 2 has 288 x 200 = 57600 blocks and 2304 x
    // 1600 cells. FacetMapMissing generates facet 2 and asks for facet 1, with no facet 0 map to
    // fall back on either, yet its art is still counted.
    const Case cases[] = {
        {"Modern",
         true,
         0,
         0,
         0,
         {"map0LegacyMUL.uop", "artLegacyMUL.uop", "gumpartLegacyMUL.uop", "statics0.mul"},
         {"Map: facet 0, 768 x 512 blocks (6144 x 4096 cells); map0LegacyMUL.uop holds ",
          "Tile data: newer layout, land entries of 30 bytes and static entries of 41 bytes in "
          "groups of 32; 16384 land entries, 65536 static entries",
          "\nRender: possible\n"}},
        {"FacetTwo",
         false,
         2,
         2,
         0,
         {"map2.mul", "statics2.mul", "staidx2.mul", "art.mul", "gumpart.mul"},
         {"Map: facet 2, 288 x 200 blocks (2304 x 1600 cells); map2.mul holds 57600 blocks",
          "statics in statics2.mul", "\nRender: possible\n"}},
        {"FacetMapMissing",
         false,
         2,
         1,
         1,
         {"art.mul"},
         {"Map: not readable without map1.mul, statics1.mul and staidx1.mul",
          "/world/map1.mul is missing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from an empty place. Files left from the modern folder would otherwise
        // be found beside the classic ones and change which of them a render reads.
        std::filesystem::remove_all(dir / "world");
        writer::WorldSummary world = Generate(c.facet, c.modern);
        RunResult r =
            Info("--mulpath world --area 80 160 103 175 --facet " + std::to_string(c.askedFacet));
        // Every art image written is counted, from the container or from the index.
        std::string art =
            c.modern ? "artLegacyMUL.uop has " + std::to_string(world.landTiles + world.staticTiles)
                     : "artidx.mul has " + std::to_string(Entries("world/artidx.mul"));
        // The two image counts come from the writer's summary for both layouts. Only the number of
        // entries differs: the container holds one per image, while the classic index is measured
        // by its size on disk.
        EXPECT_TRUE(Has(r.out, "\nArt: " + art + " entries: " + std::to_string(world.landTiles) +
                                   " land images, " + std::to_string(world.staticTiles) +
                                   " static images\n"))
            << r.out;
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        // The row of each file has to carry its actual size, which shows that the right file was
        // looked at and not only named.
        for (const std::string& file : c.found) {
            std::string size = std::to_string(std::filesystem::file_size(dir / ("world/" + file)));
            EXPECT_TRUE(std::regex_search(r.out, std::regex("\n  " + file + " +found +" + size)))
                << file << "\n"
                << r.out;
        }
        for (const std::string& line : c.lines) {
            EXPECT_TRUE(Has(r.out, line)) << line << "\n" << r.out;
        }
        // The classic files a container stands in for are not listed.
        EXPECT_EQ(Has(r.out, "artidx.mul"), !c.modern) << r.out;
    }
}

// Facet 1 of a folder without map1.mul is facet 0's files with the facet-1 diff files: the
// report says so, and lists the diff files with the blocks they patch (none with DIFFS 0).
TEST_F(InfoReport, FacetOneFromFacetZeroAndItsDiffFiles) {
    // Two worlds: facet 0 without diff files in world/, and facet 1 with them in facet1/. Only the
    // five diff files are copied across, so world/ never gets a map1.mul.
    Generate();
    Generate(1, false, "facet1", true);
    for (const char* stem : {"mapdifl1", "mapdif1", "stadifl1", "stadifi1", "stadif1"}) {
        std::string name = std::string(stem) + ".mul";
        std::filesystem::copy_file(dir / ("facet1/" + name), dir / ("world/" + name));
    }
    const std::string diffs =
        "Diff files: mapdifl1.mul, mapdif1.mul, stadifl1.mul, stadifi1.mul, stadif1.mul";
    RunResult r = Info("--mulpath world --area 80 160 103 175 --facet 1");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out,
                    "\nFacet 1 has no map1.mul: read from map0.mul, statics0.mul and staidx0.mul "
                    "with the facet-1 diff files over them\nMap: facet 1, 768 x 512 blocks"))
        << r.out;
    EXPECT_TRUE(Has(r.out, diffs + "; they patch 1 land blocks and 1 statics blocks\n")) << r.out;
    // The same folder with the diffs switched off: the files are still listed, marked as ignored,
    // and no patch count follows.
    r = Info("--mulpath world --area 80 160 103 175 --facet 1 --no-diffs");
    EXPECT_TRUE(Has(r.out, diffs + " (ignored: DIFFS 0)\n")) << r.out;
    // Facet 0 has no diff files: no line; with neither map the error stays.
    EXPECT_FALSE(Has(Info("--mulpath world").out, "Diff files"));
    // Takes away the map that facet 1 was falling back on. The error then names map1.mul, the file
    // of the facet asked for, and not the file just removed.
    std::filesystem::remove(dir / "world/map0.mul");
    r = Info("--mulpath world --facet 1");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, "/world/map1.mul is missing")) << r.out;
}

// Art from a container is counted from its entry tables: entries under other names or
// past the last art id are held but are no images; damaged entries and tables are named,
// and art that cannot be read never stops a render.
TEST_F(InfoReport, CountsContainerArtFromItsTables) {
    struct Case {
        const char* name;
        // Plain function pointers: the lambdas in the table convert to them only as long as they
        // capture nothing. A null pointer means the step is left out.
        void (*tweak)(UopWriter&);                // before the container is written
        void (*damage)(const std::string& path);  // after
        const char* art;                          // the report's art line
        const char* warning;                      // in the log; "" for none at all
    };
    // Seven entries in tables of three, so three tables hold 3, 3 and 1. Sound counts all 7, but 2
    // are no art. DamagedEntries spoils entry 1 (land 16383) and entry 2 (static 0), leaving 5
    // entries, 2 land and 1 static. LoopingTables reads all three tables before the chain turns
    // back, so its counts equal those of Sound. FileEndsBeforeTheSecondTable keeps the first table
    // alone: land 0, land 16383 and static 0.
    const Case cases[] = {
        {"Sound", nullptr, nullptr,
         "Art: artLegacyMUL.uop has 7 entries: 3 land images, 2 static images\n", ""},
        {"DamagedEntries",
         [](UopWriter& w) {
             w.SetTweak(1, [](UopWriter::TableEntry& e) { e.offset = int64_t(1) << 40; });
             w.SetTweak(2, [](UopWriter::TableEntry& e) { e.flag = 3; });
         },
         nullptr,
         "Art: artLegacyMUL.uop has 5 entries: 2 land images, 1 static images; 1 damaged (left "
         "out); 1 compressed in a form not read (left out)\n",
         "Damaged entries left out of "},
        {"LoopingTables", [](UopWriter& w) { w.LoopTo(0); }, nullptr,
         "Art: artLegacyMUL.uop has 7 entries: 3 land images, 2 static images; entry tables "
         "damaged (the chain loops back to offset 40 at table 3), the tables from there on are "
         "not read\n",
         "the chain loops back"},
        {"FileEndsBeforeTheSecondTable", nullptr,
         [](const std::string& path) {
             // The first table's next-table offset: an i64 after its i32 entry count.
             std::vector<uint8_t> bytes = ReadAll(path);
             uint64_t second = 0;
             // Copied with memcpy because the position in the byte vector need not be aligned for
             // a 64-bit read.
             memcpy(&second, bytes.data() + UopFile::kHeaderSize + 4, sizeof second);
             // The file now ends exactly where the second table should begin, so the first table
             // stays whole and its offset points at nothing.
             std::filesystem::resize_file(path, second);
         },
         "Art: artLegacyMUL.uop has 3 entries: 2 land images, 1 static images; entry tables "
         "damaged (table outside the file at table 1), the tables from there on are not read\n",
         "table outside the file"},
        {"NotAContainer", nullptr,
         [](const std::string& path) { std::ofstream(path) << "not a container"; },
         "Art: artLegacyMUL.uop is not a readable container (nothing but ground textures is "
         "drawn)\n",
         "Not a container file"},
    };
    // Made once: each case replaces artLegacyMUL.uop in this folder and leaves the rest alone, so
    // the art is the only thing that varies.
    Generate(0, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three entries a table: land 0, 16383 and static 0; static 65535, an id past the
        // last static, a gump; land 7.
        UopWriter w(3);
        // Land comes first and statics start at 16384: 00081919 is static 81919 - 16384 = 65535,
        // the last one, and 00081920 is one past it. The order matters, as SetTweak addresses
        // entries by position and the table size decides which of them share a table.
        for (const char* entry :
             {"artlegacymul/00000000", "artlegacymul/00016383", "artlegacymul/00016384",
              "artlegacymul/00081919", "artlegacymul/00081920", "gumpartlegacymul/00000001",
              "artlegacymul/00000007"}) {
            w.Add("build/" + std::string(entry) + ".tga", std::vector<uint8_t>(2048, 0x55),
                  w.EntryCount() % 2 == 1);
        }
        if (c.tweak) {
            c.tweak(w);
        }
        const std::string path = dir / "world/artLegacyMUL.uop";
        w.Write(path);
        if (c.damage) {
            c.damage(path);
        }
        RunResult r = Info("--mulpath world --area 80 160 103 175");
        // Holds for every case, down to the file that is no container at all: the art never
        // changes the status.
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(Has(r.out, std::string("\n") + c.art)) << r.out;
        EXPECT_TRUE(Has(r.out, "\nRender: possible\n")) << r.out;
        if (*c.warning) {
            EXPECT_TRUE(Has(r.err, c.warning)) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
    }
}

// Two faults at once, and both have to be listed, so the report must go on after the first reason.
// The area 0 0 6143 4095 is the whole of facet 0, 6144 x 4096 cells, at detail 0.
TEST_F(InfoReport, UnusableOutputAndHugeAreaAreReasons) {
    Generate();
    RunResult r = Info("--mulpath world --output no/such/out.bmp --area 0 0 6143 4095 --detail 0");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, "Render: not possible: the output folder no/such does not exist"));
    EXPECT_TRUE(Has(r.out, "Render: not possible: the area is too large for a BMP file"));
}

// Slips in the settings and names that ask for what Varnel does not do: each gives its
// warning or hint, and the run does what it did before.
struct SlipCase {
    const char* name;
    Keys keys;  // changes to the fixture's keys
    const char* args;
    int status;
    const char* warning;  // regular expression searched in standard error; null: no warning
};

void PrintTo(const SlipCase& c, std::ostream* os) {
    *os << c.name;
}

const SlipCase SLIP_CASES[] = {
    {"OutputOnALineOfItsOwn",
     {{"OUTPUT", "\n    out.bmp\n  "}},
     "",
     0,
     "Warning .*OUTPUT \"\\\\n    out\\.bmp\\\\n  \" begins or ends with white space or holds a "
     "line break; the whole text is the name\n"},
    {"OutputWithABreakInside",
     {{"OUTPUT", "o\nut.bmp"}},
     "",
     0,
     "OUTPUT \"o\\\\nut\\.bmp\" begins or ends with white space or holds a line break"},
    {"MulpathWithATrailingBlank",
     {{"MULPATH", "world "}},
     "",
     1,
     "Warning .*MULPATH \"world \" begins or ends with white space"},
    {"FolderWithoutTheSlashOfAWebMap",
     {},
     "--output webmap",
     1,
     "OUTPUT \"webmap\" is a folder; a web map is written into a folder named with a trailing "
     "/: webmap/\n"},
    {"JpegName",
     {},
     "--output out.jpg",
     0,
     "OUTPUT \"out\\.jpg\": Varnel does not write \\.jpg images; a BMP image is written under "
     "this name \\(Varnel writes \\.bmp and \\.png files, and web maps into a folder named with "
     "a trailing /\\)"},
    {"DetailInWords",
     {{"DETAIL", "two"}},
     "",
     0,
     "Warning .*DETAIL \"two\" is not a whole number; using 0\n"},
    {"EdgeWithAUnit", {{"MAXX", "23px"}}, "", 0, "MAXX \"23px\" is not a whole number; using 23\n"},
    {"PlainNames", {{"MULPATH", "world/"}, {"DETAIL", " 1 "}}, "", 0, nullptr},
    {"PngInCapitals", {}, "--output OUT.PNG", 0, nullptr},
    {"WebMap", {}, "--output map/", 0, nullptr},
    {"Device", {}, "--output /dev/null", 0, nullptr},
};

class SettingsSlip : public CommandLineRun, public ::testing::WithParamInterface<SlipCase> {};

TEST_P(SettingsSlip, IsWarnedAboutAndTheRunGoesOnAsBefore) {
    const SlipCase& c = GetParam();
    // Needed by FolderWithoutTheSlashOfAWebMap, where --output names a folder that already exists;
    // the other rows are not affected by it.
    std::filesystem::create_directory(dir / "webmap");
    WriteConfig(dir / "config.xml", With(BASE_KEYS, c.keys));
    RunResult r = Run(VARNEL_EXE, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.warning) {
        EXPECT_TRUE(std::regex_search(r.err, std::regex(c.warning))) << r.err;
    } else {
        // Only the word Warning is ruled out. Standard error is not expected to be empty, since
        // the fixture's world has no art file.
        EXPECT_EQ(r.err.find("Warning"), std::string::npos) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsSlip, ::testing::ValuesIn(SLIP_CASES),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Settings piped in are read once: every key is taken from that one reading.
TEST_F(CommandLineRun, SettingsFromStandardInputGiveEveryKey) {
    // FACET 7 is there to provoke a message on standard error, and the other keys each change the
    // result visibly. Meanwhile config.xml still holds the base settings, so a run that fell back
    // on it would write out.bmp at detail 1.
    WriteConfig(
        dir / "piped.xml",
        With(BASE_KEYS,
             {{"STYLE", "radar"}, {"FACET", "7"}, {"DETAIL", "0"}, {"OUTPUT", "piped.bmp"}}));
    RunResult file = Run(VARNEL_EXE, "--config piped.xml");
    ASSERT_EQ(file.status, 0) << file.err;
    std::vector<uint8_t> image = ReadAll(dir / "piped.bmp");
    // Removed so that the comparison at the end reads the image of the second run.
    std::filesystem::remove(dir / "piped.bmp");
    // Cells 8 to 23 are 16 each way, and a radar map at detail 0 has one pixel for each cell.
    EXPECT_NE(file.out.find("Bitmap Size: 16 16\n"), std::string::npos) << file.out;
    EXPECT_NE(file.err.find("FACET \"7\" is not a valid value"), std::string::npos) << file.err;

    RunResult piped = Run(VARNEL_EXE, "--config /dev/stdin < piped.xml");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, file.out);
    // The message about FACET has to come out the same, so the settings are known to be checked
    // equally for both sources.
    EXPECT_EQ(piped.err, file.err);
    EXPECT_TRUE(ReadAll(dir / "piped.bmp") == image);
}

// --info says "possible" exactly when the run of the same settings succeeds: for each
// style and kind of output into an existing, a new and an unwritable folder, an area given
// backwards, a radar map without its colours, and images too small or too large for their
// kind. For a radar map its size is the run's.
TEST_F(CommandLineRun, InfoAgreesWithTheRun) {
    // Root writes into any folder of mode 0555, but into none under /proc/self.
    std::string locked = geteuid() == 0 ? "/proc/self" : dir / "locked";
    // Made for every user, but used as the target only when the tests do not run as root; mode
    // 0555 has no write permission for anyone.
    std::filesystem::create_directory(dir / "locked");
    std::filesystem::permissions(dir / "locked", std::filesystem::perms(0555));
    // A world with its three map files and nothing else, in particular without radarcol.mul, which
    // a radar map needs and the isometric style does without.
    std::filesystem::create_directory(dir / "bare");
    for (const char* file : {"map0.mul", "statics0.mul", "staidx0.mul"}) {
        std::filesystem::copy_file(dir / ("world/" + std::string(file)),
                                   dir / ("bare/" + std::string(file)));
    }
    struct Case {
        std::string name;
        Keys keys;
        bool possible;
    };
    // One kind of folder with a path for each kind of output. The two flags differ for a new
    // folder: a single image is not written into a folder that does not exist, while a web map
    // makes its own.
    struct Place {
        const char* name;
        std::string bmp, png, map;
        bool fileWritten, mapWritten;
    };
    const Place places[] = {
        {"ExistingFolder", "out/a.bmp", "out/a.png", "out/map/", true, true},
        {"NewFolder", "new/a.bmp", "new/a.png", "out/new/", false, true},
        {"UnwritableFolder", locked + "/a.bmp", locked + "/a.png", locked + "/map/", false, false},
    };
    // Two styles, three places and three kinds of output give 18 cases; the 7 special ones below
    // bring them to 25.
    std::vector<Case> cases;
    for (const char* style : {"isometric", "radar"}) {
        for (const Place& p : places) {
            std::string name = std::string(style) + p.name;
            cases.push_back({name + "Bmp", {{"STYLE", style}, {"OUTPUT", p.bmp}}, p.fileWritten});
            cases.push_back({name + "Png", {{"STYLE", style}, {"OUTPUT", p.png}}, p.fileWritten});
            cases.push_back({name + "WebMap", {{"STYLE", style}, {"OUTPUT", p.map}}, p.mapWritten});
        }
    }
    // The area is 16 cells wide and each step of DETAIL halves a radar map: at 4 it is 16 / 16 = 1
    // pixel, the smallest image possible, and at 5 nothing is left. The large BMP would have 40000
    // x 40000 = 1,600,000,000 pixels.
    const Case more[] = {
        {"BackwardsArea", {{"MINX", "23"}, {"MAXX", "8"}}, false},
        {"UpsideDownRadarArea", {{"STYLE", "radar"}, {"MINY", "23"}, {"MAXY", "8"}}, false},
        {"RadarWithoutColours", {{"STYLE", "radar"}, {"MULPATH", "bare"}}, false},
        {"IsometricWithoutRadarColours", {{"MULPATH", "bare"}}, true},
        {"RadarPngOfOnePixel", {{"STYLE", "radar"}, {"DETAIL", "4"}, {"OUTPUT", "a.png"}}, true},
        {"RadarPngOfNoPixel", {{"STYLE", "radar"}, {"DETAIL", "5"}, {"OUTPUT", "a.png"}}, false},
        {"RadarBmpOverFourGiB",
         {{"STYLE", "radar"},
          {"MINX", "0"},
          {"MAXX", "39999"},
          {"MINY", "0"},
          {"MAXY", "39999"},
          {"DETAIL", "0"}},
         false},
    };
    cases.insert(cases.end(), std::begin(more), std::end(more));
    const std::regex infoSize("; (\\d+) x (\\d+) pixels at DETAIL");
    const std::regex runSize("Creating Bitmap \\((\\d+)/(\\d+)\\)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty out/ that has a map/ folder in it. The folder new/ is not
        // made at any point, and out/new/ disappears again after a case that created it.
        std::filesystem::remove_all(dir / "out");
        std::filesystem::create_directories(dir / "out/map");
        WriteConfig(dir / "config.xml", With(BASE_KEYS, c.keys));
        // The report has to come before the run: a web map into out/new/ creates that folder, and
        // a report made afterwards would judge a different situation.
        RunResult info = Run(VARNEL_EXE, "--info");
        RunResult run = Run(VARNEL_EXE, "");
        // Both programs are held against the expected answer and not just against each other, so a
        // case where both are wrong in the same way still fails.
        EXPECT_EQ(info.status == 0, c.possible) << info.out;
        EXPECT_EQ(run.status == 0, c.possible) << run.err;
        std::smatch said, made;
        // With() gives a copy that can be changed, which operator[] needs; for a case without a
        // STYLE it yields an empty string, so the size check is skipped.
        if (c.possible && With({}, c.keys)["STYLE"] == "radar") {
            // An smatch refers to positions inside the text searched, so info.out and run.out have
            // to live until the comparison below is done.
            ASSERT_TRUE(std::regex_search(info.out, said, infoSize)) << info.out;
            ASSERT_TRUE(std::regex_search(run.out, made, runSize)) << run.out;
            EXPECT_EQ(said[1].str() + " x " + said[2].str(), made[1].str() + " x " + made[2].str());
        }
    }
    EXPECT_TRUE(std::regex_search(Run(VARNEL_EXE, "--info --style radar --mulpath bare").out,
                                  std::regex("\n  radarcol\\.mul +missing [\\s\\S]*\nRender: not "
                                             "possible: " +
                                             dir.path + "/bare/radarcol\\.mul is missing")));
}

// A client folder that is not there, or holds no client file: one clear line with its
// absolute path comes first, then the lines a run has always printed; --quiet leaves out
// the progress lines of the log, not its errors.
TEST_F(CommandLineRun, AMissingOrEmptyClientFolderIsNamedFirst) {
    std::filesystem::create_directories(dir / "empty");
    std::filesystem::create_directories(dir / "sub");
    // Shows what a relative MULPATH is relative to: the folder the program runs in, not the one of
    // the settings file. Had it been the latter, ../nowhere from sub/ would name a folder inside
    // the test's own.
    WriteConfig(dir / "sub/config.xml", With(BASE_KEYS, {{"MULPATH", "../nowhere"}}));
    struct Case {
        const char* name;
        const char* args;
        std::string first;   // the first line of standard error, from "): "
        std::string folder;  // the client folder's absolute path, with its separator
    };
    // The paths are expected as they were put together, with the .. still in them. The text for an
    // empty folder stops in the middle of its list of files, as just the beginning of the line is
    // compared.
    const Case cases[] = {
        {"Missing", "--mulpath nowhere",
         "The client folder " + dir.path + "/nowhere does not exist", dir.path + "/nowhere/"},
        {"Empty", "--mulpath empty",
         "No client files in " + dir.path +
             "/empty (map0.mul, statics0.mul, staidx0.mul, map0LegacyMUL.uop, art.mul, ",
         dir.path + "/empty/"},
        {"TakenFromTheCurrentFolder", "--config sub/config.xml",
         "The client folder " + dir.path + "/../nowhere does not exist", dir.path + "/../nowhere/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case runs twice, and all checks but the one on the log's progress line expect the
        // same with --quiet as without.
        for (const char* quiet : {"", " --quiet"}) {
            RunResult r = Run(VARNEL_EXE, c.args + std::string(quiet));
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(std::regex_search(r.err, std::regex("^Error \\([^)]*\\): ")));
            // Skips the prefix up to "): " and compares as many characters as expected, so
            // whatever follows on the line is left open.
            EXPECT_EQ(r.err.substr(r.err.find("): ") + 3, c.first.size()), c.first) << r.err;
            // The messages after the first line are looked up one by one without regard to their
            // order. Together they show that loading goes on to the art and the hues after the map
            // has failed.
            EXPECT_NE(r.err.find("Map load error in UOMapLoader::UOMapLoader"), std::string::npos);
            EXPECT_NE(r.err.find("Cannot render without the map file " + c.folder + "map0.mul"),
                      std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find("Could not load art file: " + c.folder + "art.mul"),
                      std::string::npos);
            EXPECT_NE(r.err.find("Couldn't open " + c.folder + "hues.mul"), std::string::npos);
            // True on both sides exactly when --quiet was given: the line has to be missing then
            // and present otherwise.
            EXPECT_EQ(r.err.find("\nSYS | Loading UO Files....\n") == std::string::npos,
                      *quiet != 0);
            EXPECT_NE(r.out.find("While loading " + c.folder + "map0.mul: \n"), std::string::npos)
                << r.out;
        }
    }
}

// varnel-worldgen reads its command line as varnel does: the help and the version on
// standard output, a refused command line in one line and a hint, and the folder it makes.
TEST(WorldGenCommandLine, FollowsTheConventionsOfVarnel) {
    TempDir dir;
    const std::string exe = std::string(VARNEL_BUILD_DIR) + "/varnel-worldgen";
    // The generator may be absent from a build; the test is then reported as skipped and not as
    // failed.
    if (!std::filesystem::exists(exe)) {
        GTEST_SKIP() << "varnel-worldgen is not built";
    }
    struct Case {
        const char* args;
        int status;
        const char* out;
        const char* err;
    };
    // These runs share one folder, and only the last row writes a world. It goes into made/here,
    // where neither folder exists beforehand, so the program has to create the parent too.
    const Case cases[] = {
        {"--help", 0,
         "^Writes the client data files[\\s\\S]*Usage: varnel-worldgen \\[OPTIONS\\][\\s\\S]*"
         "--out DIR +the folder to write into, made when missing[\\s\\S]*--region BX BY W H ",
         "^$"},
        {"--version", 0, "^varnel-worldgen " VARNEL_VERSION "( \\(git [^)]+\\))?\n$", "^$"},
        {"--bogus", 2, "^$", REFUSED("varnel-worldgen", "unknown option --bogus")},
        {"--seed abc", 2, "^$",
         REFUSED("varnel-worldgen", "--seed: 'abc' is not a whole number in 0..4294967295")},
        {"--facet 6", 2, "^$", REFUSED("varnel-worldgen", "--facet: '6' is not a whole number.*")},
        {"--entries gzip", 2, "^$",
         REFUSED("varnel-worldgen", "--entries: 'gzip' is not one of stored\\|zlib\\|mixed")},
        {"--region 0 0 1", 2, "^$", REFUSED("varnel-worldgen", "--region: .*")},
        {"--out made/here --region 0 0 1 1", 0,
         "^World written to made/here: 1 blocks at \\(0, 0\\)", "^$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string out;
        // The shell empties err.txt at the start of each run, so it never holds text from the row
        // before.
        int status = RunIn(dir.path, exe + " " + c.args + " 2>err.txt", &out);
        std::string err = ReadText(dir / "err.txt");
        EXPECT_EQ(status, c.status) << err;
        EXPECT_TRUE(std::regex_search(out, std::regex(c.out))) << out;
        EXPECT_TRUE(std::regex_search(err, std::regex(c.err))) << err;
    }
    // Checked after the loop, as it depends on the last row having run.
    EXPECT_TRUE(std::filesystem::exists(dir / "made/here/map0.mul"));
}

// cmake --install into a temporary prefix: the programs run, each has a manual page that
// renders, and the pictures the README links lie beside it.
TEST(Install, ProgramsManualPagesAndReadmeLandUnderThePrefix) {
    TempDir prefix;
    std::string log;
    // Everything below looks at the installed files, so a failed install ends the test and prints
    // the log of cmake. The quotes around the paths keep a folder name with blanks in one piece.
    ASSERT_EQ(RunIn(prefix.path,
                    std::string("cmake --install '") + VARNEL_BUILD_DIR + "' --prefix '" +
                        prefix.path + "' 2>&1",
                    &log),
              0)
        << log;
    for (const char* file : {"bin/varnel", "bin/varnel-view", "bin/varnel-worldgen",
                             "share/man/man1/varnel.1", "share/man/man1/varnel-view.1",
                             "share/man/man1/varnel-worldgen.1", "share/doc/varnel/README.md"}) {
        EXPECT_TRUE(std::filesystem::exists(prefix / file)) << file;
    }
    const std::string readme = ReadText(prefix / "share/doc/varnel/README.md");
    // Finds both ways a README shows a picture: a Markdown link, whose path is in group 1, and an
    // HTML src attribute, whose path is in group 2. In each match only one of the groups is
    // filled.
    const std::regex picture("\\]\\((docs/[^)]+\\.png)\\)|src=\"(docs/[^\"]+\\.png)\"");
    int pictures = 0;
    // The iterator keeps referring to both the text and the expression, so neither may be a
    // temporary. A default-constructed iterator marks the end.
    for (std::sregex_iterator it(readme.begin(), readme.end(), picture), end; it != end; ++it) {
        std::string linked = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
        EXPECT_TRUE(std::filesystem::exists(prefix / ("share/doc/varnel/" + linked))) << linked;
        ++pictures;
    }
    // Without this the loop would pass when the expression finds no picture at all, for instance
    // after a change in how the README links them.
    EXPECT_GT(pictures, 0);
    std::string help;
    // Runs the installed program by its path under the prefix, so it is not the one in the build
    // folder that answers.
    EXPECT_EQ(RunIn(prefix.path, "bin/varnel --help", &help), 0);
    EXPECT_NE(help.find("Usage: varnel"), std::string::npos);
    // The checks above have already counted by now; only the manual pages are skipped on a machine
    // without man.
    if (RunIn(prefix.path, "command -v man >/dev/null", nullptr) != 0) {
        GTEST_SKIP() << "man is not installed";
    }
    const struct {
        const char* page;
        std::vector<const char*> parts;
    } pages[] = {
        {"varnel",
         {"NAME", "OPTIONS", "--area MINX MINY MAXX MAXY", "EXIT STATUS", "BAD INPUT", "UO/MULPATH",
          "PNG image", "web map", "radar map", "varnel-view(1)"}},
        {"varnel-view", {"NAME", "OPTIONS", "--mulpath DIR", "Cell X Y", "EXIT STATUS"}},
        {"varnel-worldgen",
         {"NAME", "OPTIONS", "--out DIR", "made (with its parents) when missing", "EXIT STATUS"}},
    };
    for (const auto& p : pages) {
        std::string page;
        // A fixed width and cat as the pager make the output the same on every machine and keep it
        // from waiting for a key. With -l man reads the given file instead of searching the
        // installed pages, and 2>&1 brings the formatter's warnings into the text checked below.
        EXPECT_EQ(RunIn(prefix.path,
                        std::string("MANPAGER=cat MANWIDTH=80 man --warnings -l share/man/man1/") +
                            p.page + ".1 2>&1",
                        &page),
                  0);
        // Each run of white space becomes one blank, so a phrase is found even where the page
        // breaks or stretches the line. The expected parts therefore have to be written with
        // single blanks.
        page = std::regex_replace(page, std::regex("\\s+"), " ");  // justified lines
        for (const char* part : p.parts) {
            EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
        }
        // --warnings makes the formatter complain about bad markup, and a single complaint fails
        // the page.
        EXPECT_EQ(page.find("warning:"), std::string::npos) << page;
    }
}

}  // namespace
