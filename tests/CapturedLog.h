#pragma once

#include <algorithm>
#include <string>

#include "TestUtil.h"
#include "base/Debug.h"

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
