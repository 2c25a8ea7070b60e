#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "batch/BatchPasses.h"

// A live progress line on a terminal: passes drawn of the total, percent, elapsed time,
// time left and full-detail megapixels per second. It sits on the row below the cursor, so
// that whatever else goes to the same terminal (the pass counters of standard output) goes
// on where it was; it is redrawn at most five times a second and erased at the end.
class TerminalProgress : public PassProgress {
public:
    explicit TerminalProgress(FILE* terminal) : out(terminal) {}
    ~TerminalProgress() override { End(); }

    void Begin(const PassGeometry& g) override;
    void Update(int passesDrawn) override;
    void End() override;

    // The line's text: "passes 3/12  25%  elapsed 0:04  left 0:12  5.2 MP/s".
    static std::string Text(int drawn, int total, double seconds, double megapixels);

private:
    void Draw(int drawn);

    FILE* out;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastDraw;
    int total = 0;
    double fullMegapixels = 0;
    bool shown = false;
};

// True when standard error is a terminal that can move its cursor (TERM set, not "dumb").
bool StderrIsTerminal();
