/*
 * Lets a test read back what is logged while a capture object lives; the working directory and the
 * log switch are process-wide, so captures must not overlap.
 */
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>

#include "Debug.h"
#include "TestUtil.h"

// Captures the log by switching it to debug.txt inside a temporary directory.
class ReaderLogCapture {
public:
    ReaderLogCapture() : old(std::filesystem::current_path()) {
        std::filesystem::current_path(dir.path);
        logToFile = true;
    }
    ~ReaderLogCapture() {
        logToFile = false;
        // Must come before dir is destroyed, which happens after this body and removes the
        // directory.
        std::filesystem::current_path(old);
    }
    ReaderLogCapture(const ReaderLogCapture&) = delete;
    ReaderLogCapture& operator=(const ReaderLogCapture&) = delete;

    std::string Text() const { return ReadText(dir / "debug.txt"); }
    int Lines() const {
        std::string text = Text();
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

private:
    TempDir dir;
    std::filesystem::path old;
};
