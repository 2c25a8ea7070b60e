#pragma once

#include <string>
#include <vector>

#include "base/RunOptions.h"

// The programs that read a command line; each accepts the flags that apply to it.
enum class Program { Batch, View, WorldGen };

// Exit status of a command line that cannot be used (unknown flag, bad value, a settings
// file named with --config that cannot be read).
const int EXIT_USAGE = 2;

// The most shares --tiles K/N divides a web map into.
const int MAX_SHARES = 100000;

// A flag that stands for settings keys, with its values in the order of its keys.
struct KeyFlag;
struct KeyOverride {
    const KeyFlag* flag;
    std::vector<std::string> values;
};

// What a command line asks for. Parsing reads and writes nothing: the settings file is
// read afterwards, by LoadSettings.
struct CommandLine {
    enum class Action { Render, Info, Help, Version, Fail };
    Action action = Action::Render;
    // Help: the usage text; Version: the version line; Fail: the problem, one line.
    std::string text;
    std::string configPath = "config.xml";
    bool configGiven = false;            // --config: a file that cannot be read is an error
    std::vector<KeyOverride> overrides;  // in the order of the flag table
    int threads = 0;                     // --threads; 0: VARNEL_THREADS or the cores
    bool quiet = false;                  // --quiet: no progress on either stream
    bool wait = false;                   // --wait: for another run writing the output
    int share = -1;                      // --tiles K/N: K (0 <= K < N), or -1
    int shares = 0;                      // --tiles K/N: N
    bool finish = false;                 // --finish: the map after its shares
    bool update = false;  // --update: a web map drawn again only where the map changed
};

// Parses argv[1..argc-1] for `program` (whose name argv[0] is not used).
CommandLine ParseCommandLine(Program program, int argc, const char* const* argv);

// For Help and Version: prints the text on standard output, returns 0. For Fail: prints
// the problem and "Try '<program> --help'" on standard error, returns EXIT_USAGE.
int ReportCommandLine(const CommandLine& line, Program program);

// "varnel 0.1.0", followed by "(git <describe>)" when built from a checkout.
std::string VersionText(Program program);

enum class SettingsFile { Read, Defaults, Refused };

// Reads the settings file of the command line into the nConfig variables and `options`,
// then applies the flags over them. Defaults: the default config.xml could not be read
// (the caller warns). Refused: a file given with --config could not be read; the reason is
// on standard error and nothing else has been done.
SettingsFile LoadSettings(const CommandLine& line, Program program, RunOptions& options);
