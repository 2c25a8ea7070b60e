#include "base/Debug.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>

Debug pDebug;
bool logToFile = false;

namespace {
const char* PrefixOf(int level) {
    switch (level) {
        case LEVEL_WARNING:
            return "Warning ";
        case LEVEL_ERROR:
            return "Error ";
        case LEVEL_CRITICAL:
            return "CRITICAL Error ";
        default:
            return "";
    }
}
}  // namespace

void Debug::Write(const char* text, size_t length) {
    // Reports from drawing threads come out whole, one after the other.
    static std::mutex writing;
    std::lock_guard<std::mutex> lock(writing);
    if (!logToFile) {
        fwrite(text, 1, length, stderr);
        return;
    }
    // Opened and closed around every report: a crash loses nothing already logged.
    FILE* f = fopen("debug.txt", "a");
    if (!f) {
        return;
    }
    fwrite(text, 1, length, f);
    fclose(f);
}

std::string Debug::Line(const char* message, const char* file, int line, int level) const {
    std::string text = PrefixOf(level);
    text += "(";
    text += file ? file : "";
    text += ",";
    text += std::to_string(line);
    text += "): ";
    text += message ? message : "";
    text += "\n";
    return text;
}

void Debug::Log(const char* message, const char* file, int line, int level) {
    Log(message, file, line, level, 0);
}

void Debug::Log(const char* message, const char* file, int line, int level, int errorNumber) {
    if (level < loglevel) {
        return;
    }
    std::string text = Line(message, file, line, level);
    if (errorNumber != 0) {
        // The library's text for the number, as strerror gives it, but safe on any thread.
        std::string reason = std::error_code(errorNumber, std::generic_category()).message();
        text += Line(reason.c_str(), file, line, level);
    }
    Write(text.data(), text.size());
}

void Debug::Log(const char* message) {
    if (quiet) {
        return;
    }
    std::string text = message ? message : "";
    text += "\n";
    Write(text.data(), text.size());
}
