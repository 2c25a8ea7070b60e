#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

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
    // Begin for work of `totalPasses` passes over `megapixels` full-detail megapixels.
    void Start(int totalPasses, double megapixels);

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

// One progress line over a run of several images drawn one after the other (the facets of
// FACET all). Each image counts for the passes it was expected to have, so the line runs
// once from 0 to the run's total; an image's drawn passes count in proportion.
class RunProgress : public PassProgress {
public:
    // The expected passes and full-detail megapixels of each image, in the order drawn.
    struct Expected {
        int passes = 0;
        double megapixels = 0;
    };
    RunProgress(TerminalProgress& line, std::vector<Expected> images);
    ~RunProgress() override { line.End(); }

    void Begin(const PassGeometry& g) override;  // the next image
    void Update(int passesDrawn) override;
    void End() override {}  // the line ends with the run
    // The run's passes counted so far: the images before this one and this one's share.
    int Counted(int passesDrawn) const;

private:
    TerminalProgress& line;
    std::vector<Expected> images;
    int total = 0;
    int current = -1;   // the image being drawn
    int before = 0;     // the expected passes of the images before it
    int passesNow = 0;  // the passes the image being drawn really has
};

// True when standard error is a terminal that can move its cursor (TERM set, not "dumb").
bool StderrIsTerminal();
