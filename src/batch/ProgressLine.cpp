/*
 * Draws a live progress line on the row below the terminal's cursor and feeds it from one image or
 * from a run of several. TerminalProgress must be started first: Start sets the clock and draws at
 * zero, Update redraws at intervals, and End erases the row. RunProgress starts the line once with
 * the summed expectations, then turns an image's pass counts into run-wide ones before passing
 * them on.
 */
#include "batch/ProgressLine.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const auto REDRAW_EVERY = std::chrono::milliseconds(200);

// Terminal controls: index (down a row, scrolling at the bottom, same column), reverse
// index, save and restore the cursor, clear to the end of the row.
const char* const ROOM_BELOW = "\033D\033M";
const char* const SAVE = "\0337";
const char* const RESTORE = "\0338";
const char* const DOWN_TO_START = "\033D\r";
const char* const CLEAR_REST = "\033[K";

// Rounds to the nearest second before splitting, so 59.5 gives "1:00" and 3725 gives "1:02:05".
std::string Clock(double seconds) {
    long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600) {
        snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    } else {
        snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    }
    return text;
}

}  // namespace

std::string TerminalProgress::Text(int drawn, int total, double seconds, double megapixels) {
    int percent = total > 0 ? static_cast<int>(100.0 * drawn / total) : 100;
    std::string left = "--:--";
    if (drawn > 0 && seconds > 0) {
        // The average time per drawn pass, applied to the rest: 3 of 12 passes in 4 s leaves 4 * 9
        // / 3 = 12 s.
        left = Clock(seconds * (total - drawn) / drawn);
    }
    double rate = seconds > 0 ? megapixels / seconds : 0;
    char text[160];
    snprintf(text, sizeof text, "passes %d/%d  %d%%  elapsed %s  left %s  %.1f MP/s", drawn, total,
             percent, Clock(seconds).c_str(), left.c_str(), rate);
    return text;
}

void TerminalProgress::Begin(const PassGeometry& g) {
    Start(g.passColumnCount * g.passRowCount,
          static_cast<double>(g.fullWidth) * g.fullHeight / 1e6);
}

void TerminalProgress::Start(int totalPasses, double megapixels) {
    start = std::chrono::steady_clock::now();
    total = totalPasses;
    fullMegapixels = megapixels;
    Draw(0);
}

void TerminalProgress::Update(int passesDrawn) {
    // Does nothing before Start or after End, so a late call cannot bring an erased line back.
    if (shown && std::chrono::steady_clock::now() - lastDraw >= REDRAW_EVERY) {
        Draw(passesDrawn);
    }
}

void TerminalProgress::End() {
    if (!shown) {
        return;
    }
    std::string erase = std::string(SAVE) + DOWN_TO_START + CLEAR_REST + RESTORE;
    fputs(erase.c_str(), out);
    fflush(out);
    shown = false;
}

// ROOM_BELOW must come before SAVE: at the bottom row it scrolls the screen, and a position saved
// earlier would then be one row off.
void TerminalProgress::Draw(int drawn) {
    lastDraw = std::chrono::steady_clock::now();
    double seconds = std::chrono::duration<double>(lastDraw - start).count();
    double megapixels = total > 0 ? fullMegapixels * drawn / total : 0;
    // What was left on the cursor's row by an earlier line is cleared first.
    std::string text = std::string(CLEAR_REST) + ROOM_BELOW + SAVE + DOWN_TO_START +
                       Text(drawn, total, seconds, megapixels) + CLEAR_REST + RESTORE;
    fputs(text.c_str(), out);
    fflush(out);
    shown = true;
}

RunProgress::RunProgress(TerminalProgress& terminal, std::vector<Expected> expected)
    : line(terminal), images(std::move(expected)) {
    double megapixels = 0;
    // Reads the member, since the parameter has been moved from.
    for (const Expected& e : images) {
        total += e.passes;
        megapixels += e.megapixels;
    }
    line.Start(total, megapixels);
}

void RunProgress::Begin(const PassGeometry& g) {
    // The image just left counts in full, however many passes it reported; on the first call
    // current is -1 and nothing is added.
    if (current >= 0 && current < static_cast<int>(images.size())) {
        before += images[static_cast<size_t>(current)].passes;
    }
    ++current;
    passesNow = g.passColumnCount * g.passRowCount;
    line.Update(Counted(0));
}

void RunProgress::Update(int passesDrawn) {
    line.Update(Counted(passesDrawn));
}

int RunProgress::Counted(int passesDrawn) const {
    if (current < 0 || current >= static_cast<int>(images.size()) || passesNow <= 0) {
        return std::min(before, total);
    }
    int64_t expected = images[static_cast<size_t>(current)].passes;
    // With 12 passes before, 6 expected and 4 of 8 really drawn, this gives 12 + 6 * 4 / 8 = 15.
    // The 64-bit product avoids overflow, and the cap keeps the line within the total.
    return std::min(total, before + static_cast<int>(expected * passesDrawn / passesNow));
}

bool StderrIsTerminal() {
    const char* term = getenv("TERM");
    return isatty(STDERR_FILENO) && term && *term && strcmp(term, "dumb") != 0;
}
