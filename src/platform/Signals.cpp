#include "platform/Signals.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace platform {

namespace {

// Written by the handler, read by the drawing threads: a lock-free atomic serves both.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag must be lock-free");

extern "C" void RecordStop(int signal) {
    stopSignal = signal;
}

}  // namespace

void InstallStopHandlers() {
    struct sigaction action = {};
    action.sa_handler = RecordStop;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM}) {
        sigaction(signal, &action, nullptr);
    }
}

int StopSignal() {
    return stopSignal;
}

void ClearStopSignal() {
    stopSignal = 0;
}

void EndByStopSignal() {
    int signal = stopSignal.load();
    if (signal == 0) {
        return;
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace platform
