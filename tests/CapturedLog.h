#pragma once

#include <algorithm>
#include <filesystem>
#include <string>

#include "Debug.h"
#include "TestUtil.h"

// Makes a fresh temporary directory the working directory for the object's life.
class InTempDir {
public:
    InTempDir() : old(std::filesystem::current_path()) { std::filesystem::current_path(dir.path); }
    ~InTempDir() { std::filesystem::current_path(old); }
    InTempDir(const InTempDir&) = delete;
    InTempDir& operator=(const InTempDir&) = delete;

    TempDir dir;

private:
    std::filesystem::path old;
};

// Sends the log to debug.txt in a temporary working directory and reads it back.
class CapturedLog : public InTempDir {
public:
    CapturedLog() { logToFile = true; }
    ~CapturedLog() {
        logToFile = false;
        pDebug.SetLoglevel(0);
    }
    std::string Text() const { return ReadText(dir / "debug.txt"); }
    int Lines() const {
        std::string text = Text();
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }
};
