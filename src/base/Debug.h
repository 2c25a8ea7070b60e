#pragma once

#include <cstddef>
#include <string>

// The one logger. Problem reports carry a level and the reporting source file and line;
// progress reports are bare lines, which a quiet run leaves out. Lines go to standard error,
// or are appended to debug.txt when logToFile is set. Messages are written as text, never
// as formats.
class Debug {
public:
    Debug() = default;

    void Log(const char* message, const char* file, int line, int level);
    // The report, then, when errorNumber is not 0, one more line of the same level giving
    // the system's reason for the failure ("No space left on device").
    void Log(const char* message, const char* file, int line, int level, int errorNumber);
    void Log(const char* message);

    int GetLoglevel() const { return loglevel; }
    void SetLoglevel(int level) { loglevel = level; }
    // Quiet: progress reports are dropped; problem reports still go out.
    void SetQuiet(bool on) { quiet = on; }

private:
    std::string Line(const char* message, const char* file, int line, int level) const;
    void Write(const char* text, size_t length);

    int loglevel = 0;
    bool quiet = false;
};

enum { LEVEL_WARNING = 0, LEVEL_ERROR = 1, LEVEL_CRITICAL = 2 };

extern Debug pDebug;
extern bool logToFile;

// Report with the caller's own source file and line.
#define VLOG(message, level) pDebug.Log((message), __FILE__, __LINE__, (level))
// Report with the caller's own source file and line, and the system's reason (an errno
// value; 0 for none) on a line of its own.
#define VLOG_REASON(message, level, errorNumber) \
    pDebug.Log((message), __FILE__, __LINE__, (level), (errorNumber))
