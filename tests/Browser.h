#pragma once

#include <gtest/gtest.h>

#include <string>

#include "TestUtil.h"

// Whether headless Chromium is there to open the web maps' pages.
inline bool ChromiumInstalled() {
    return RunIn(".", "command -v chromium >/dev/null", nullptr) == 0;
}

// Opens the page `url` (file://...) in headless Chromium with a fresh profile and a window
// of width x height; `what` is --screenshot=FILE or --dump-dom. Its standard output.
inline std::string RunChromium(const std::string& dir, const std::string& url,
                               const std::string& what, int width, int height) {
    TempDir profile;
    std::string command =
        "timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic "
        "--no-first-run --disable-background-networking --disable-component-update "
        "--disable-sync --hide-scrollbars --user-data-dir=" +
        profile.path + " --window-size=" + std::to_string(width) + "," + std::to_string(height) +
        " --virtual-time-budget=10000 " + what + " '" + url + "' 2>/dev/null";
    std::string out;
    EXPECT_EQ(RunIn(dir, command, &out), 0) << command;
    return out;
}
