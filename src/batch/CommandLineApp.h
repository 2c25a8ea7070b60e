#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "batch/CommandLine.h"

// What every program's command line shares: -h/--help and --version, the help layout, the
// checks of numbers and words with their messages, and what a parse ends in.

// Sets `app` up for `program`: its name, the help and version flags, the help layout.
void SetUpApp(CLI::App& app, Program program);

// A whole number in min..max: "'abc' is not a whole number in 0..10".
CLI::Validator WholeNumberIn(long min, long max);
// One of `words`, separated by '|': "'art' is not one of tile|texid". With `anyCase` a word
// in any case is taken and handed on in lower case.
CLI::Validator OneOfWords(const std::string& words, bool anyCase = false);

// Parses argv[1..argc-1] with `app`. False when the command line asks for the help or the
// version, or cannot be used: `line` then holds what ReportCommandLine prints.
bool ParseApp(CLI::App& app, int argc, const char* const* argv, CommandLine& line);
