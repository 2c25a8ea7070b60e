#include <cstdlib>

#include "platform/Platform.h"
#include "platform/Signals.h"

// The batch run never opens a window: without a display the media library must use its
// off-screen driver. A driver chosen by the user is kept.
int main() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    // The entry reports a completed run as -1; to a shell that is success.
    int result = WinMain(nullptr, nullptr, nullptr, 0);
    // An interrupted run, cleaned up, ends as the signal would have ended it.
    platform::EndByStopSignal();
    return result == -1 ? 0 : result;
}
