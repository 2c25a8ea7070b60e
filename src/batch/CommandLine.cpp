/*
 * Turns a program's arguments into a CommandLine, then merges a settings file and those flags into
 * the nConfig variables and a RunOptions. ParseCommandLine fills a CLI11 app from the flag tables,
 * and a flag that stands for settings keys comes out as a KeyOverride pointing into KEY_FLAGS.
 * Help, Version and Fail end in ReportCommandLine; the other actions go on to LoadSettings. Values
 * are checked during the parse, so later code converts them without checking again. The help text
 * takes defaults from the nConfig variables that LoadSettings overwrites, so the parse has to come
 * first.
 */
#include "batch/CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "base/Config.h"
#include "base/Debug.h"
#include "base/FacetGeometry.h"
#include "base/xml.h"
#include "batch/BatchPasses.h"
#include "batch/CommandLineApp.h"
#include "output/Outputs.h"

// Written at build time: `git describe` of the checkout, or "".
const char* VarnelGitDescribe();

namespace {

// One bit per program, so a flag can belong to several: BOTH is 1 | 2 = 3, and 3 & VIEW is not
// zero.
enum ProgramMask : unsigned { BATCH = 1, VIEW = 2, BOTH = BATCH | VIEW };

// The bit that AddKeyFlags tests against KeyFlag::programs. With 0 the test fails for every entry,
// so no key flag would be added.
unsigned MaskOf(Program program) {
    if (program == Program::WorldGen) {
        return 0;  // no settings keys
    }
    return program == Program::Batch ? BATCH : VIEW;
}

const char* NameOf(Program program) {
    switch (program) {
        case Program::Batch:
            return "varnel";
        case Program::View:
            return "varnel-view";
        default:
            return "varnel-worldgen";
    }
}

// How the values of a flag are checked before anything is read.
struct ValueCheck {
    enum Kind { Text, Integer, Choice, IntegerOrChoice } kind;
    // Both limits are themselves accepted. They are read for Integer and IntegerOrChoice; the
    // other kinds leave them 0.
    long min;
    long max;
    const char* choices;  // Choice, IntegerOrChoice: the accepted words, separated by '|'
    bool anyCase;         // a word in any case, handed on in lower case
};

// Accepts whatever is given. Flags without values carry it too, as a filler: AddKeyFlags makes no
// validator for them.
const ValueCheck ANY_TEXT = {ValueCheck::Text, 0, 0, nullptr, false};
// The 32-bit limits refuse a number such as 3000000000 even where long has 64 bits.
const ValueCheck ANY_INTEGER = {ValueCheck::Integer, INT32_MIN, INT32_MAX, nullptr, false};

constexpr ValueCheck IntegerIn(long min, long max) {
    return {ValueCheck::Integer, min, max, nullptr, false};
}

// `words` separated by '|': "tile|texid" (for flags that take a word), in the case given,
// as the key takes them.
constexpr ValueCheck OneOf(const char* words) {
    return {ValueCheck::Choice, 0, 0, words, false};
}

// The same for a key that takes its words in any case.
constexpr ValueCheck OneOfAnyCase(const char* words) {
    return {ValueCheck::Choice, 0, 0, words, true};
}

// A whole number min..max, or one of `words` in any case ("0..5 or all").
constexpr ValueCheck IntegerInOr(long min, long max, const char* words) {
    return {ValueCheck::IntegerOrChoice, min, max, words, true};
}

std::string LowerCase(std::string text) {
    // The parameter is unsigned char because tolower is undefined for negative values other than
    // EOF, which a plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

// An empty description: the flag's help says what a value may be.
CLI::Validator OneOfWords(const std::string& choices, bool anyCase) {
    // The lambda holds copies of its arguments, since CLI11 runs it during the parse, long after
    // this call has returned. By CLI11's convention an empty result accepts the value and any
    // other text is the error message.
    return CLI::Validator(
        [choices, anyCase](std::string& value) -> std::string {
            std::string word = anyCase ? LowerCase(value) : value;
            // The bars around both texts keep part of a word from matching: "tex" is looked up as
            // "|tex|", which is not in "|tile|texid|". With anyCase, "RADAR" becomes "|radar|",
            // which is found in "|isometric|radar|".
            std::string words = "|" + choices + "|";
            if (!word.empty() && words.find("|" + word + "|") != std::string::npos) {
                // Writing through the reference is how the lowered word reaches the option; the
                // setters in KEY_FLAGS compare with lower-case words.
                value = word;
                return "";
            }
            // Quotes the value as it was typed, not the lowered copy.
            return "'" + value + "' is not one of " + choices;
        },
        "");
}

CLI::Validator WholeNumberIn(long min, long max) {
    return CLI::Validator(
        [min, max](std::string& value) -> std::string {
            char* end = nullptr;
            // strtol sets errno on overflow but does not clear it on success, so a value left by
            // an earlier call would refuse a good number.
            errno = 0;
            long n = strtol(value.c_str(), &end, 10);
            // The empty text needs its own test: strtol gives 0 with end at the terminator, which
            // would pass where 0 is in range. "12x" stops at the x and is refused, and a number
            // too big for long shows in errno.
            if (value.empty() || *end != '\0' || errno != 0 || n < min || n > max) {
                return "'" + value + "' is not a whole number in " + std::to_string(min) + ".." +
                       std::to_string(max);
            }
            return "";
        },
        "");
}

// A whole number min..max, or one of `choices` in any case.
CLI::Validator WholeNumberOr(long min, long max, const std::string& choices) {
    CLI::Validator number = WholeNumberIn(min, max);
    CLI::Validator word = OneOfWords(choices, true);
    return CLI::Validator(
        [number, word, min, max, choices](std::string& value) -> std::string {
            // The word goes first and, on a match, lowers the value in place. With 0..5 and "all",
            // "ALL" becomes "all", "3" fails as a word but passes as a number, and "7" fails both
            // and gets the joint message below in place of either single one.
            if (word(value).empty() || number(value).empty()) {
                return "";
            }
            return "'" + value + "' is not a whole number in " + std::to_string(min) + ".." +
                   std::to_string(max) + " or " + choices;
        },
        "");
}

// A flag that overrides settings keys. Keys of the nConfig table are set by name; keys of
// RunOptions through `setRun`.
struct KeyFlag {
    const char* name;
    const char* valueNames;  // one per value, blank-separated; null: a flag without values
    // The number of words here is the number of values the parser demands. ApplyOverride and
    // AreaOrderProblem pair the values with these keys by position.
    const char* keys;        // the keys its values go to, in order, blank-separated
    ValueCheck check;
    // ProgramMask bits of the programs that accept the flag; for the others it is an unknown
    // option.
    unsigned programs;
    const char* help;
    // Null sends the values to nConfig::SetKey, key by key. A flag without values needs a setter
    // here, because with no values that loop has nothing to set.
    void (*setRun)(RunOptions& options, const std::vector<std::string>& values);
    bool repeatable = false;  // one value each time, all of them kept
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
    {"--facet", "N|all", "FACET", IntegerInOr(0, kFacetCount - 1, "all"), BOTH,
     "the facet to draw: its mapN.mul, staticsN.mul, staidxN.mul; all: every facet present, "
     "each whole, into an output of its own",
     [](RunOptions& o, const std::vector<std::string>& v) {
         // Both fields are settled from the one value: "--facet 2" also turns off an "all" from
         // the settings file, while "--facet all" leaves the facet number as it was. LoadSettings
         // relies on that number when the viewer is asked for all facets.
         o.allFacets = v[0] == "all";
         o.facet = o.allFacets ? o.facet : std::stoi(v[0]);
     }},
    {"--textures", "tile|texid", "TEXTURES", OneOf("tile|texid"), BOTH,
     "a land cell's texture: by its tile id, or by its tile data's texture id",
     [](RunOptions& o, const std::vector<std::string>& v) {
         // The check lets through two spellings only, so anything but "tile" is "texid". A third
         // word in the check needs a branch here.
         o.textures = v[0] == "tile" ? RunOptions::Textures::Tile : RunOptions::Textures::TexId;
     }},
    {"--style", "isometric|radar", "STYLE", OneOfAnyCase("isometric|radar"), BATCH,
     "the projected picture, or the flat map of one pixel per cell",
     [](RunOptions& o, const std::vector<std::string>& v) {
         // The word arrives in lower case from its check, so "Radar" on the command line matches
         // too.
         o.style = v[0] == "radar" ? RunOptions::Style::Radar : RunOptions::Style::Isometric;
     }},
    {"--hues", nullptr, "HUES", ANY_TEXT, BATCH, "draw statics in their hues (HUES 1)",
     [](RunOptions& o, const std::vector<std::string>&) { o.hues = true; }},
    {"--no-diffs", nullptr, "DIFFS", ANY_TEXT, BOTH, "ignore the facet's diff files (DIFFS 0)",
     [](RunOptions& o, const std::vector<std::string>&) { o.diffs = false; }},
    {"--tile-format", "png|webp", "TILEFORMAT", OneOfAnyCase("png|webp"), BATCH,
     "a web map's tiles: PNG, or WebP (lossless at --tile-quality 100)",
     [](RunOptions& o, const std::vector<std::string>& v) {
         o.tileFormat = v[0] == "webp" ? RunOptions::TileFormat::Webp : RunOptions::TileFormat::Png;
     }},
    {"--tile-quality", "N", "TILEQUALITY", IntegerIn(0, 100), BATCH,
     "WebP tiles' quality, 0..100 (100: lossless)",
     [](RunOptions& o, const std::vector<std::string>& v) { o.tileQuality = std::stoi(v[0]); }},
    {"--markers", "FILE", "MARKERS", ANY_TEXT, BATCH,
     "a markers file (CSV, automapper text or XML); may be repeated, replaces MARKERS",
     [](RunOptions& o, const std::vector<std::string>& v) { o.markers = v; }, true},
};

// The settings keys in the order of the file, with what they do. The defaults of the
// classic keys come from their variables; keys of RunOptions name theirs.
struct KeyHelp {
    const char* section;
    const char* name;
    const char* meaning;
    // Null makes KeysHelp ask nConfig for the key's value. An empty string is different: it is
    // shown as it stands, as a pair of quotes.
    const char* defaultText = nullptr;
};

// Feeds the help text alone. Parsing and loading do not consult it, so a key without a line here
// would still work but go unlisted.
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
    {"UO", "MULPATH", "folder of the client files (empty or relative: from the current folder)"},
    {"UO", "OUTPUT", "the image file; the whole text is the name, blanks included"},
    {"UO", "DETAIL", "halvings of the image, 0..10 (others are clamped with a warning)"},
    {"UO", "FACET", "the facet whose map files are read, 0..5; all: every facet present", "0"},
    {"UO", "TEXTURES", "tile or texid (unset: texid for the newer tile data layout)", ""},
    {"UO", "STYLE", "isometric, or radar: one pixel per cell from radarcol.mul", "isometric"},
    {"UO", "RADARSHADE", "1: radar cells shaded by their land altitude", "0"},
    {"UO", "HUES", "1: statics drawn in the hues their records name (hues.mul)", "0"},
    {"UO", "DIFFS", "1: the facet's diff files patch its map and statics; 0 ignores them", "1"},
    {"UO", "TILEFORMAT", "png or webp: the image format of a web map's tiles", "png"},
    {"UO", "TILEQUALITY", "WebP tiles' quality, 0..100; 100 is lossless", "100"},
    {"UO", "MARKERS", "markers files to show, separated by ';'", ""},
    {"NET", "PORT", "read, not used"},
    {"NET", "SERVER", "read, not used"},
    {"NET", "LOGIN", "read, not used"},
    {"NET", "PASSWORD", "read, not used"},
};

// Splits at any run of white space, so "MINX MINY MAXX MAXY" gives four words and a blank text
// none. The text must not be null.
std::vector<std::string> Words(const char* text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

// Bridges the constant tables and CLI11: a ValueCheck can sit in a static array, and the validator
// is built from it when the flag is added.
CLI::Validator MakeValidator(const ValueCheck& check) {
    if (check.kind == ValueCheck::Choice) {
        return OneOfWords(check.choices, check.anyCase);
    }
    if (check.kind == ValueCheck::Integer) {
        return WholeNumberIn(check.min, check.max);
    }
    if (check.kind == ValueCheck::IntegerOrChoice) {
        return WholeNumberOr(check.min, check.max, check.choices);
    }
    // Text: the empty result accepts every value.
    return CLI::Validator([](std::string&) { return std::string(); }, "");
}

// Shows the nConfig variables as they are at the time of the call. Called after LoadSettings, it
// would list the values of the file and the flags as the defaults.
std::string KeysHelp() {
    std::string text =
        "Settings file keys (--config FILE, default ./config.xml), in sections "
        "GFX, UO and NET\nunder CONFIG, with their defaults; flags override them:\n";
    // snprintf cuts a line that does not fit, its line break included, so key, default and meaning
    // together have to stay below 200 characters.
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

// Built on each parse, not just for --help, because CLI11 wants the footer before it parses.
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
    bool wait = false;
    // The text K/N as typed, empty when --tiles is not given. The validator only checks it;
    // ParseCommandLine turns it into numbers afterwards.
    std::string tiles;
    bool finish = false;
    bool update = false;
};

// --tiles K/N: whole numbers with 0 <= K < N; false when the text is not that.
bool ParseShare(const std::string& text, int* share, int* shares) {
    const char* p = text.c_str();
    char* end = nullptr;
    long k = strtol(p, &end, 10);
    // strtol would skip leading blanks and take a sign, so the digit test on the first character
    // refuses " 3/8", "+3/8" and "-1/8". It also means that k cannot be negative from here on.
    if (end == p || *end != '/' || !isdigit(static_cast<unsigned char>(*p))) {
        return false;
    }
    p = end + 1;
    long n = strtol(p, &end, 10);
    // For "3/8", k is 3 and n is 8; "8/8" fails because shares count from 0. Overflow needs no
    // errno test: strtol then returns the largest long, which exceeds MAX_SHARES as n and is not
    // below n as k. The results are written only after this, so a refused text leaves the caller's
    // numbers alone.
    if (end == p || *end != '\0' || !isdigit(static_cast<unsigned char>(*p)) || n < 1 ||
        n > MAX_SHARES || k >= n) {
        return false;
    }
    *share = static_cast<int>(k);
    *shares = static_cast<int>(n);
    return true;
}

void AddShareFlags(CLI::App& app, OwnFlags& own) {
    app.add_option("--tiles", own.tiles,
                   "draw share K of N of a web map (0 <= K < N): one of N jobs, which meet in "
                   ".NAME.varnel-shares beside the output")
        ->type_name("K/N")
        ->check(CLI::Validator(
            [](std::string& value) {
                // Scratch numbers: the validator needs only the verdict of ParseShare, not the
                // share itself.
                int k = 0, n = 0;
                return ParseShare(value, &k, &n) ? std::string()
                                                 : "K/N wanted, whole numbers with 0 <= K < N <= " +
                                                       std::to_string(MAX_SHARES) + ": " + value;
            },
            "", ""));
    app.add_flag("--finish", own.finish,
                 "after all N jobs of --tiles: build the zooms above their tiles, write the "
                 "page and put the web map in place");
}

void AddOwnFlags(CLI::App& app, Program program, OwnFlags& own) {
    app.add_option("--config", own.config, "read the settings from FILE instead of ./config.xml")
        ->type_name("FILE");
    // The flags below are about rendering, so the viewer shares only --config with the batch
    // program.
    if (program != Program::Batch) {
        return;
    }
    // The range is checked only for a number that was given, so the initial 0 survives as the mark
    // of an absent flag.
    app.add_option("--threads", own.threads,
                   "drawing threads, 1.." + std::to_string(MAX_PASS_THREADS) +
                       " (default: VARNEL_THREADS, or one per core, at most 2)")
        ->type_name("N")
        ->check(MakeValidator(IntegerIn(1, MAX_PASS_THREADS)));
    app.add_flag("--quiet", own.quiet, "print no progress; warnings and errors still go out");
    app.add_flag("--wait", own.wait,
                 "when another run is writing the same output, wait for it to finish (without "
                 "--wait the run stops with exit status 1)");
    app.add_flag("--update", own.update,
                 "web map: draw again only the tiles that the map's changes since the last "
                 "--update reach (the whole map when there is no record of it)");
    app.add_flag("--info", own.info,
                 "report what the client folder holds and whether it can be rendered");
    AddShareFlags(app, own);
}

// The values given to each flag of KEY_FLAGS; a flag without values that was given
// counts as given with none.
struct KeyFlagValues {
    std::vector<std::vector<std::string>> values;
    std::vector<bool> switched;  // the flags without values given
};

void AddKeyFlags(CLI::App& app, Program program, KeyFlagValues& given) {
    std::vector<std::vector<std::string>>& values = given.values;
    // Sized before any option is added: CLI11 keeps a reference to each element, and growing the
    // vector later would move them. The index is that of KEY_FLAGS, also for flags this program
    // does not have, whose entries stay empty.
    values.resize(sizeof KEY_FLAGS / sizeof KEY_FLAGS[0]);
    given.switched.assign(values.size(), false);
    for (size_t i = 0; i < values.size(); ++i) {
        const KeyFlag& f = KEY_FLAGS[i];
        if (!(f.programs & MaskOf(program))) {
            continue;
        }
        if (!f.valueNames) {
            // An empty value list cannot tell a given flag from an absent one, so the callback
            // records it. It holds a reference to given, which therefore has to outlive the parse.
            app.add_flag_callback(
                f.name, [&given, i]() { given.switched[i] = true; }, f.help);
            continue;
        }
        int count = static_cast<int>(Words(f.keys).size());
        // transform and not check, because CLI11 lets a check look at a copy only and the lowered
        // word would be lost. The count is exact: --area wants four values, and fewer are an
        // error.
        CLI::Option* option =
            app.add_option(f.name, values[i], f.help)
                ->type_name(f.valueNames)
                ->expected(count)
                ->transform(MakeValidator(f.check));  // a word in any case is lowered
        // Each occurrence takes one value, so a word after it is not swallowed, and the
        // occurrences add up: "--markers a.csv --markers b.xml" gives both names in that order.
        if (f.repeatable) {
            option->allow_extra_args(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        }
    }
}

// CLI11's layout, without the " x 4" after the value names of a flag that takes four.
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_option_opts(const CLI::Option* opt) const override {
        std::string text = CLI::Formatter::make_option_opts(opt);
        // Drops everything from the first " x " on, so "MINX MINY MAXX MAXY x 4" loses its count.
        // Value names in KEY_FLAGS must not contain " x " themselves.
        size_t times = text.find(" x ");
        return times == std::string::npos ? text : text.substr(0, times);
    }
};

// CLI11's messages name the problem; the one about arguments left over names the first.
std::string ProblemLine(const CLI::App& app, const CLI::ParseError& e) {
    std::vector<std::string> left = app.remaining();
    // Arguments left over have an error type of their own. "--foo" gives "unknown option --foo"
    // and "map.bmp" gives "unexpected argument map.bmp"; other errors keep the text of CLI11.
    if (dynamic_cast<const CLI::ExtrasError*>(&e) && !left.empty()) {
        bool option = left.front().compare(0, 1, "-") == 0;
        return (option ? "unknown option " : "unexpected argument ") + left.front();
    }
    return e.what();
}

// The edges of the area as flags give them: a west edge east of the east edge (or a north
// edge south of the south one) is refused, "--area: MINX is greater than MAXX (9 > 2)".
std::string AreaOrderProblem(const std::vector<KeyOverride>& overrides) {
    // Key name to its number and the flag that gave it, so the message can name the flag. Keys
    // that are not numbers land here as well, which does no harm as only the MIN and MAX keys are
    // looked up.
    std::map<std::string, std::pair<long, const char*>> given;
    for (const KeyOverride& o : overrides) {
        std::vector<std::string> keys = Words(o.flag->keys);
        for (size_t k = 0; k < keys.size() && k < o.values.size(); ++k) {
            given[keys[k]] = {std::strtol(o.values[k].c_str(), nullptr, 10), o.flag->name};
        }
    }
    for (const char* axis : {"X", "Y"}) {
        auto min = given.find(std::string("MIN") + axis);
        auto max = given.find(std::string("MAX") + axis);
        // An axis is judged only when flags gave both of its edges; the settings file has not been
        // read yet. Equal edges pass, since the area is inclusive and they mean a single row or
        // column of cells.
        if (min != given.end() && max != given.end() && min->second.first > max->second.first) {
            return std::string(min->second.second) + ": MIN" + axis + " is greater than MAX" +
                   axis + " (" + std::to_string(min->second.first) + " > " +
                   std::to_string(max->second.first) + ")";
        }
    }
    return "";
}

}  // namespace

void SetUpApp(CLI::App& app, Program program) {
    app.name(NameOf(program));
    app.set_help_flag("-h,--help", "print this help and exit");
    app.set_version_flag("--version", VersionText(program), "print the version and exit");
    // CLI11 calls the formatter when the help is printed, so the app shares ownership of it.
    auto formatter = std::make_shared<HelpFormatter>();
    formatter->column_width(30);
    app.formatter(formatter);
}

bool ParseApp(CLI::App& app, int argc, const char* const* argv, CommandLine& line) {
    // CLI11 derives its help and version signals from ParseError. They must be caught before it,
    // or --help would end as a failed command line.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        line.action = CommandLine::Action::Help;
        line.text = app.help();
        return false;
    } catch (const CLI::CallForVersion&) {
        line.action = CommandLine::Action::Version;
        // ReportCommandLine prints the text as it is, so the line break has to be part of it.
        line.text = app.version() + "\n";
        return false;
    } catch (const CLI::ParseError& e) {
        line.action = CommandLine::Action::Fail;
        line.text = ProblemLine(app, e);
        return false;
    }
    return true;
}

CommandLine ParseCommandLine(Program program, int argc, const char* const* argv) {
    CommandLine line;
    CLI::App app(program == Program::Batch
                     ? "Renders an area of the world from the client files into an image."
                     : "A window on the world of the client files, to pick an area.");
    SetUpApp(app, program);
    app.footer(Footer(program));
    OwnFlags own;
    KeyFlagValues given;
    AddOwnFlags(app, program, own);
    AddKeyFlags(app, program, given);
    if (!ParseApp(app, argc, argv, line)) {
        return line;
    }
    line.configGiven = app.count("--config") > 0;
    // Without the flag own.config is empty, and copying it would wipe out the default path.
    if (line.configGiven) {
        line.configPath = own.config;
    }
    line.threads = own.threads;
    line.quiet = own.quiet;
    line.wait = own.wait;
    line.finish = own.finish;
    line.update = own.update;
    if (!own.tiles.empty()) {
        // The result can be ignored because the validator has already accepted this text with the
        // same function.
        ParseShare(own.tiles, &line.share, &line.shares);
    }
    // share is -1 unless --tiles was given, so 0 or more means a share was asked for; share 0 is a
    // real one.
    if (line.finish && line.share >= 0) {
        line.action = CommandLine::Action::Fail;
        line.text = "--tiles and --finish are separate runs: the shares, then the finish";
        return line;
    }
    if (line.update && (line.finish || line.share >= 0)) {
        line.action = CommandLine::Action::Fail;
        line.text =
            "--update draws a whole map's changes; it cannot be split with --tiles or "
            "--finish";
        return line;
    }
    line.action = own.info ? CommandLine::Action::Info : CommandLine::Action::Render;
    // Walks the table and not the arguments, so overrides come in table order whatever the order
    // on the command line. Each one points into the static KEY_FLAGS and stays valid after the app
    // and the local values are gone.
    for (size_t i = 0; i < given.values.size(); ++i) {
        if (!given.values[i].empty() || given.switched[i]) {
            line.overrides.push_back({&KEY_FLAGS[i], given.values[i]});
        }
    }
    // Replaces the action set above, so an area in the wrong order ends in Fail even together with
    // --info.
    std::string problem = AreaOrderProblem(line.overrides);
    if (!problem.empty()) {
        line.action = CommandLine::Action::Fail;
        line.text = problem;
    }
    return line;
}

// Meant for the outcomes that carry a text. The problem goes to standard error, which keeps
// standard output for text that was asked for.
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

// areaChanged is only ever switched on here, so one variable can gather the answer over a whole
// list of overrides.
void ApplyOverride(const KeyOverride& o, RunOptions& options, bool& areaChanged) {
    if (o.flag->setRun) {
        o.flag->setRun(options, o.values);
        return;
    }
    std::vector<std::string> keys = Words(o.flag->keys);
    for (size_t k = 0; k < keys.size() && k < o.values.size(); ++k) {
        nConfig::SetKey(keys[k], o.values[k]);
        // The prefix test covers the four edges, MINX, MINY, MAXX and MAXY. A new nConfig key
        // whose name begins with MIN or MAX would count as an edge too.
        areaChanged =
            areaChanged || keys[k].compare(0, 3, "MIN") == 0 || keys[k].compare(0, 3, "MAX") == 0;
    }
}

// The text with its line breaks and tabs written as \n, \r and \t, in quotes.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        // Keeps a warning on one line: a name holding "a", a line break and "b" is shown as
        // "a\nb".
        quoted += c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : std::string(1, c);
    }
    return quoted + "\"";
}

// The whole text of a name key is the name; blanks at its ends or a line break in it are
// most likely the layout of the settings file.
void WarnBlankEdges(const char* key, const std::string& name) {
    const char* blanks = " \t\r\n\v\f";
    // The test for an empty name comes first because front and back are undefined on one. Blanks
    // inside a name raise no warning, so "my map.bmp" passes.
    bool edged = !name.empty() && (strchr(blanks, name.front()) || strchr(blanks, name.back()));
    if (edged || name.find_first_of("\r\n") != std::string::npos) {
        std::string message = std::string(key) + " " + Quoted(name) +
                              " begins or ends with white space or holds a line break; the "
                              "whole text is the name";
        VLOG(message.c_str(), LEVEL_WARNING);
    }
}

// An output whose name asks for what Varnel does not write: a folder named without the
// trailing / of a web map, or an image file of another kind.
void WarnAboutOutputKind(const std::string& output) {
    if (OutputKindOf(output) != OutputKind::Bmp) {
        return;
    }
    std::string message;
    // With an error code is_directory does not throw; a path that cannot be examined counts as no
    // folder.
    std::error_code error;
    std::string extension = LowerCase(std::filesystem::path(output).extension().string());
    // The folder is tested before the extension, so an existing folder called "maps.v2" is told
    // about the trailing / and not about an image format. A name without extension that is no
    // folder gets no warning.
    if (std::filesystem::is_directory(output, error)) {
        message =
            "OUTPUT " + Quoted(output) +
            " is a folder; a web map is written into a folder named with a trailing /: " + output +
            "/";
    } else if (!extension.empty() && extension != ".bmp") {
        message = "OUTPUT " + Quoted(output) + ": Varnel does not write " + extension +
                  " images; a BMP image is written under this name (Varnel writes .bmp and .png "
                  "files, and web maps into a folder named with a trailing /)";
    } else {
        return;
    }
    VLOG(message.c_str(), LEVEL_WARNING);
}

// Looks at the final values, so it must run after the overrides; a name from a flag is then
// checked like one from the file.
void WarnAboutNames(Program program) {
    WarnBlankEdges("MULPATH", nConfig::mulpath);
    if (program == Program::Batch) {
        WarnBlankEdges("OUTPUT", nConfig::output);
        WarnAboutOutputKind(nConfig::output);
    }
}

}  // namespace

SettingsFile LoadSettings(const CommandLine& line, Program program, RunOptions& options) {
    // Read once: a settings file piped in gives its text to one reader only.
    const XML::Node* config = nullptr;
    std::unique_ptr<XML::Node> document = nConfig::LoadDocument(line.configPath, config);
    bool read = config != nullptr;
    if (!read && line.configGiven) {
        // The file is opened again only to choose between the two messages.
        bool exists = std::ifstream(line.configPath).good();
        fprintf(stderr, "%s: %s: %s\n", NameOf(program), line.configPath.c_str(),
                exists ? "not a settings file (malformed XML or no CONFIG element)"
                       : "cannot open the settings file");
        return SettingsFile::Refused;
    }
    // Whatever the caller had in options is dropped, so without a settings file the flags work on
    // plain defaults.
    options = RunOptions();
    if (read) {
        nConfig::ReadConfig(*config);
        options = ReadRunOptions(*config);
    }
    bool areaChanged = false;
    for (const KeyOverride& o : line.overrides) {
        ApplyOverride(o, options, areaChanged);
    }
    // The edges are set one by one, so the bounds derived from them are refreshed once, after the
    // last. Otherwise they would still belong to the area before the flags.
    if (areaChanged) {
        nConfig::DeriveBlockBounds();
    }
    WarnAboutNames(program);
    if (program == Program::View && options.allFacets) {
        // The request can come from the file or from --facet. The viewer falls back to the facet
        // number, which "--facet all" left untouched.
        std::string message = "FACET all is for the batch run; the viewer shows facet " +
                              std::to_string(options.facet);
        VLOG(message.c_str(), LEVEL_WARNING);
        options.allFacets = false;
    }
    return read ? SettingsFile::Read : SettingsFile::Defaults;
}
