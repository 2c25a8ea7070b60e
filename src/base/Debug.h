#pragma once

#include <cstddef>

// The one logger. Problem reports carry a level and the reporting source file and line;
// progress reports are bare lines, which a quiet run leaves out. Lines go to standard error,
// or are appended to debug.txt when logToFile is set. Messages are written as text, never
// as formats.
class Debug {
public:
    Debug() = default;

    void Log(const char* message, const char* file, int line, int level);
    void Log(const char* message);

    int GetLoglevel() const { return loglevel; }
    void SetLoglevel(int level) { loglevel = level; }
    // Quiet: progress reports are dropped; problem reports still go out.
    void SetQuiet(bool on) { quiet = on; }

private:
    void Write(const char* text, size_t length);

    int loglevel = 0;
    bool quiet = false;
};

enum { LEVEL_WARNING = 0, LEVEL_ERROR = 1, LEVEL_CRITICAL = 2 };

extern Debug pDebug;
extern bool logToFile;

// Report with the caller's own source file and line.
#define VLOG(message, level) pDebug.Log((message), __FILE__, __LINE__, (level))
