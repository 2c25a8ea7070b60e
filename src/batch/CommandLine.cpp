#include "batch/CommandLine.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/Config.h"
#include "base/FacetGeometry.h"
#include "batch/BatchPasses.h"

// Written at build time: `git describe` of the checkout, or "".
const char* VarnelGitDescribe();

namespace {

enum ProgramMask : unsigned { BATCH = 1, VIEW = 2, BOTH = BATCH | VIEW };

unsigned MaskOf(Program program) {
    return program == Program::Batch ? BATCH : VIEW;
}

const char* NameOf(Program program) {
    return program == Program::Batch ? "varnel" : "varnel-view";
}

// How the values of a flag are checked before anything is read.
struct ValueCheck {
    enum Kind { Text, Integer, Choice } kind;
    long min;
    long max;
    const char* choices;  // Choice: the accepted words, separated by '|'
};

const ValueCheck ANY_TEXT = {ValueCheck::Text, 0, 0, nullptr};
const ValueCheck ANY_INTEGER = {ValueCheck::Integer, INT32_MIN, INT32_MAX, nullptr};

constexpr ValueCheck IntegerIn(long min, long max) {
    return {ValueCheck::Integer, min, max, nullptr};
}

// `words` separated by '|': "tile|texid" (for flags that take a word).
constexpr ValueCheck OneOf(const char* words) {
    return {ValueCheck::Choice, 0, 0, words};
}

}  // namespace

// A flag that overrides settings keys. Keys of the nConfig table are set by name; keys of
// RunOptions through `setRun`.
struct KeyFlag {
    const char* name;
    const char* valueNames;  // one per value, blank-separated; null: a flag without values
    const char* keys;        // the keys its values go to, in order, blank-separated
    ValueCheck check;
    unsigned programs;
    const char* help;
    void (*setRun)(RunOptions& options, const std::vector<std::string>& values);
};

namespace {

// Every flag that stands for settings keys; a new key's flag is one more line. A key of
// RunOptions sets its field, for example
//   {"--facet", "N", "FACET", IntegerIn(0, 5), BOTH, "the map to render",
//    [](RunOptions& o, const std::vector<std::string>& v) { o.facet = std::stoi(v[0]); }},
// and has its line in KEY_HELP with its default.
const KeyFlag KEY_FLAGS[] = {
    {"--mulpath", "DIR", "MULPATH", ANY_TEXT, BOTH, "folder of the client files", nullptr},
    {"--area", "MINX MINY MAXX MAXY", "MINX MINY MAXX MAXY", ANY_INTEGER, BOTH,
     "the world rectangle in cells, inclusive", nullptr},
    {"--detail", "N", "DETAIL", IntegerIn(0, 10), BATCH,
     "halve the image's width and height N times (0..10)", nullptr},
    {"--output", "PATH", "OUTPUT", ANY_TEXT, BATCH,
     "the image to write: a .bmp or .png file, or a folder ending in / for a web map", nullptr},
    {"--facet", "N", "FACET", IntegerIn(0, kFacetCount - 1), BOTH,
     "the facet to draw: its mapN.mul, staticsN.mul, staidxN.mul",
     [](RunOptions& o, const std::vector<std::string>& v) { o.facet = std::stoi(v[0]); }},
    {"--textures", "tile|texid", "TEXTURES", OneOf("tile|texid"), BOTH,
     "a land cell's texture: by its tile id, or by its tile data's texture id",
     [](RunOptions& o, const std::vector<std::string>& v) {
         o.textures = v[0] == "tile" ? RunOptions::Textures::Tile : RunOptions::Textures::TexId;
     }},
    {"--style", "isometric|radar", "STYLE", OneOf("isometric|radar"), BATCH,
     "the projected picture, or the flat map of one pixel per cell",
     [](RunOptions& o, const std::vector<std::string>& v) {
         o.style = v[0] == "radar" ? RunOptions::Style::Radar : RunOptions::Style::Isometric;
     }},
    {"--hues", nullptr, "HUES", ANY_TEXT, BATCH, "draw statics in their hues (HUES 1)",
     [](RunOptions& o, const std::vector<std::string>&) { o.hues = true; }},
};

// The settings keys in the order of the file, with what they do. The defaults of the
// classic keys come from their variables; keys of RunOptions name theirs.
struct KeyHelp {
    const char* section;
    const char* name;
    const char* meaning;
    const char* defaultText = nullptr;
};

const KeyHelp KEY_HELP[] = {
    {"GFX", "WIDTH", "width of the viewer's window"},
    {"GFX", "HEIGHT", "height of the viewer's window"},
    {"GFX", "BPP", "read, not used"},
    {"GFX", "FULLSCREEN", "read, not used"},
    {"UO", "MINX", "west edge of the area, in cells"},
    {"UO", "MINY", "north edge of the area, in cells"},
    {"UO", "MAXX", "east edge of the area, in cells (inclusive)"},
    {"UO", "MAXY", "south edge of the area, in cells (inclusive)"},
    {"UO", "STARTX", "read, not used"},
    {"UO", "STARTY", "read, not used"},
    {"UO", "STARTZ", "read, not used"},
    {"UO", "MULPATH", "folder of the client files (empty: the current folder)"},
    {"UO", "OUTPUT", "the image file; the whole text is the name, blanks included"},
    {"UO", "DETAIL", "halvings of the image, 0..10 (others are clamped with a warning)"},
    {"UO", "FACET", "the facet whose map files are read, 0..5", "0"},
    {"UO", "TEXTURES", "tile or texid (unset: texid for the newer tile data layout)", ""},
    {"UO", "STYLE", "isometric, or radar: one pixel per cell from radarcol.mul", "isometric"},
    {"UO", "RADARSHADE", "1: radar cells shaded by their land altitude", "0"},
    {"UO", "HUES", "1: statics drawn in the hues their records name (hues.mul)", "0"},
    {"NET", "PORT", "read, not used"},
    {"NET", "SERVER", "read, not used"},
    {"NET", "LOGIN", "read, not used"},
    {"NET", "PASSWORD", "read, not used"},
};

std::vector<std::string> Words(const char* text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

// An empty description: the flag's help says what a value may be.
CLI::Validator MakeValidator(const ValueCheck& check) {
    if (check.kind == ValueCheck::Choice) {
        std::string choices = check.choices;
        return CLI::Validator(
            [choices](std::string& value) -> std::string {
                std::string words = "|" + choices + "|";
                if (!value.empty() && words.find("|" + value + "|") != std::string::npos) {
                    return "";
                }
                return "'" + value + "' is not one of " + choices;
            },
            "");
    }
    ValueCheck range = check;
    return CLI::Validator(
        [range](std::string& value) -> std::string {
            if (range.kind == ValueCheck::Text) {
                return "";
            }
            char* end = nullptr;
            errno = 0;
            long n = strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || errno != 0 || n < range.min || n > range.max) {
                return "'" + value + "' is not a whole number in " + std::to_string(range.min) +
                       ".." + std::to_string(range.max);
            }
            return "";
        },
        "");
}

std::string KeysHelp() {
    std::string text =
        "Settings file keys (--config FILE, default ./config.xml), in sections "
        "GFX, UO and NET\nunder CONFIG, with their defaults; flags override them:\n";
    char line[200];
    for (const KeyHelp& k : KEY_HELP) {
        std::string key = std::string(k.section) + "/" + k.name;
        std::string value =
            "\"" + (k.defaultText ? k.defaultText : nConfig::KeyText(k.name)) + "\"";
        snprintf(line, sizeof line, "  %-15s %-13s %s\n", key.c_str(), value.c_str(), k.meaning);
        text += line;
    }
    return text;
}

std::string Footer(Program program) {
    std::string text = "\n" + KeysHelp();
    text += "\nExit status: 0 done; 1 the run failed";
    text += program == Program::Batch ? " (or --info: the map cannot be rendered)" : "";
    text += "; 2 bad command line or unreadable --config file.\n";
    if (program == Program::Batch) {
        text += "Environment: VARNEL_THREADS=N drawing threads when --threads is not given.\n";
    }
    return text;
}

// The flags that are not settings keys.
struct OwnFlags {
    std::string config;
    int threads = 0;
    bool quiet = false;
    bool info = false;
};

void AddOwnFlags(CLI::App& app, Program program, OwnFlags& own) {
    app.add_option("--config", own.config, "read the settings from FILE instead of ./config.xml")
        ->type_name("FILE");
    if (program != Program::Batch) {
        return;
    }
    app.add_option("--threads", own.threads,
                   "drawing threads, 1.." + std::to_string(MAX_PASS_THREADS) +
                       " (default: VARNEL_THREADS, or one per core, at most 2)")
        ->type_name("N")
        ->check(MakeValidator(IntegerIn(1, MAX_PASS_THREADS)));
    app.add_flag("--quiet", own.quiet, "print no progress; warnings and errors still go out");
    app.add_flag("--info", own.info,
                 "report what the client folder holds and whether it can be rendered");
}

// The values given to each flag of KEY_FLAGS; a flag without values that was given
// counts as given with none.
struct KeyFlagValues {
    std::vector<std::vector<std::string>> values;
    std::vector<bool> switched;  // the flags without values given
};

void AddKeyFlags(CLI::App& app, Program program, KeyFlagValues& given) {
    std::vector<std::vector<std::string>>& values = given.values;
    values.resize(sizeof KEY_FLAGS / sizeof KEY_FLAGS[0]);
    given.switched.assign(values.size(), false);
    for (size_t i = 0; i < values.size(); ++i) {
        const KeyFlag& f = KEY_FLAGS[i];
        if (!(f.programs & MaskOf(program))) {
            continue;
        }
        if (!f.valueNames) {
            app.add_flag_callback(
                f.name, [&given, i]() { given.switched[i] = true; }, f.help);
            continue;
        }
        int count = static_cast<int>(Words(f.keys).size());
        app.add_option(f.name, values[i], f.help)
            ->type_name(f.valueNames)
            ->expected(count)
            ->check(MakeValidator(f.check));
    }
}

// CLI11's layout, without the " x 4" after the value names of a flag that takes four.
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_option_opts(const CLI::Option* opt) const override {
        std::string text = CLI::Formatter::make_option_opts(opt);
        size_t times = text.find(" x ");
        return times == std::string::npos ? text : text.substr(0, times);
    }
};

// CLI11's messages name the problem; the one about arguments left over names the first.
std::string ProblemLine(const CLI::App& app, const CLI::ParseError& e) {
    std::vector<std::string> left = app.remaining();
    if (dynamic_cast<const CLI::ExtrasError*>(&e) && !left.empty()) {
        bool option = left.front().compare(0, 1, "-") == 0;
        return (option ? "unknown option " : "unexpected argument ") + left.front();
    }
    return e.what();
}

}  // namespace

CommandLine ParseCommandLine(Program program, int argc, const char* const* argv) {
    CommandLine line;
    CLI::App app(program == Program::Batch
                     ? "Renders an area of the world from the client files into an image."
                     : "A window on the world of the client files, to pick an area.",
                 NameOf(program));
    app.set_help_flag("-h,--help", "print this help and exit");
    app.set_version_flag("--version", VersionText(program), "print the version and exit");
    app.footer(Footer(program));
    auto formatter = std::make_shared<HelpFormatter>();
    formatter->column_width(30);
    app.formatter(formatter);
    OwnFlags own;
    KeyFlagValues given;
    AddOwnFlags(app, program, own);
    AddKeyFlags(app, program, given);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        line.action = CommandLine::Action::Help;
        line.text = app.help();
        return line;
    } catch (const CLI::CallForVersion&) {
        line.action = CommandLine::Action::Version;
        line.text = VersionText(program) + "\n";
        return line;
    } catch (const CLI::ParseError& e) {
        line.action = CommandLine::Action::Fail;
        line.text = ProblemLine(app, e);
        return line;
    }
    line.configGiven = app.count("--config") > 0;
    if (line.configGiven) {
        line.configPath = own.config;
    }
    line.threads = own.threads;
    line.quiet = own.quiet;
    line.action = own.info ? CommandLine::Action::Info : CommandLine::Action::Render;
    for (size_t i = 0; i < given.values.size(); ++i) {
        if (!given.values[i].empty() || given.switched[i]) {
            line.overrides.push_back({&KEY_FLAGS[i], given.values[i]});
        }
    }
    return line;
}

int ReportCommandLine(const CommandLine& line, Program program) {
    if (line.action == CommandLine::Action::Fail) {
        fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", NameOf(program),
                line.text.c_str(), NameOf(program));
        return EXIT_USAGE;
    }
    fputs(line.text.c_str(), stdout);
    return 0;
}

std::string VersionText(Program program) {
    std::string text = std::string(NameOf(program)) + " " + VARNEL_VERSION;
    std::string describe = VarnelGitDescribe();
    return describe.empty() ? text : text + " (git " + describe + ")";
}

namespace {

void ApplyOverride(const KeyOverride& o, RunOptions& options, bool& areaChanged) {
    if (o.flag->setRun) {
        o.flag->setRun(options, o.values);
        return;
    }
    std::vector<std::string> keys = Words(o.flag->keys);
    for (size_t k = 0; k < keys.size() && k < o.values.size(); ++k) {
        nConfig::SetKey(keys[k], o.values[k]);
        areaChanged =
            areaChanged || keys[k].compare(0, 3, "MIN") == 0 || keys[k].compare(0, 3, "MAX") == 0;
    }
}

}  // namespace

SettingsFile LoadSettings(const CommandLine& line, Program program, RunOptions& options) {
    bool read = nConfig::Init(line.configPath);
    if (!read && line.configGiven) {
        bool exists = std::ifstream(line.configPath).good();
        fprintf(stderr, "%s: %s: %s\n", NameOf(program), line.configPath.c_str(),
                exists ? "not a settings file (malformed XML or no CONFIG element)"
                       : "cannot open the settings file");
        return SettingsFile::Refused;
    }
    options = ReadRunOptions(line.configPath);
    bool areaChanged = false;
    for (const KeyOverride& o : line.overrides) {
        ApplyOverride(o, options, areaChanged);
    }
    if (areaChanged) {
        nConfig::DeriveBlockBounds();
    }
    return read ? SettingsFile::Read : SettingsFile::Defaults;
}
