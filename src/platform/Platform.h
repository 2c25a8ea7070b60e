#pragma once

// The little of the Windows console entry that the program relies on.
typedef void* HINSTANCE;
typedef char* LPSTR;

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

struct CommandLine;
enum class Program;

// Reads the settings the command line names (warning when the default config.xml cannot be
// read) and hands the settings of our own to pGame. False when a file named with --config
// cannot be read (the reason is on standard error).
bool LoadRunSettings(const CommandLine& line, Program program);

// The batch run as a command line asks for it; WinMain is the run without flags. Returns
// as WinMain: -1 when the image was written, 1 when it was not, 2 (EXIT_USAGE) when a
// settings file named with --config cannot be read.
int RunBatch(const CommandLine& line);

// `varnel --info`: the report on the client folder of the settings. 0 when the map can be
// rendered, 1 when not, 2 (EXIT_USAGE) when a settings file named with --config cannot be
// read.
int RunInfo(const CommandLine& line);
