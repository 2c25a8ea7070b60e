#include <cstdlib>

#include "batch/CommandLine.h"
#include "platform/Platform.h"
#include "platform/Signals.h"

// The batch run never opens a window: without a display SDL must use its
// off-screen driver. A driver chosen by the user is kept.
int main(int argc, char** argv) {
    CommandLine line = ParseCommandLine(Program::Batch, argc, argv);
    switch (line.action) {
        case CommandLine::Action::Render:
            break;
        case CommandLine::Action::Info:
            return RunInfo(line);
        default:
            return ReportCommandLine(line, Program::Batch);
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    // The entry reports a completed run as -1; to a shell that is success.
    int result = RunBatch(line);
    // An interrupted run, cleaned up, ends as the signal would have ended it.
    platform::EndByStopSignal();
    return result == -1 ? 0 : result;
}
