#pragma once

// Interrupting a batch run (Ctrl-C, or a termination request). SDL turns
// both signals into quit events, which a batch run never reads: once the handlers here
// are installed (after the library is set up), a signal only records itself, the drawing
// stops between passes, and the caller cleans up and then ends as the signal would have.
namespace platform {

void InstallStopHandlers();
// The signal that asked the run to stop, or 0.
int StopSignal();
// Forgets a recorded signal (tests).
void ClearStopSignal();
// Restores the default action of the recorded signal and raises it again, so that the
// parent sees the run ended by it. Returns only when no signal was recorded.
void EndByStopSignal();

}  // namespace platform
