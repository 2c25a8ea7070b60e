/*
 * Splits numbered shares of work over short-lived threads and picks how many threads suit
 * encoding.
 */
#include "output/Parallel.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace {
const int MAX_ENCODING_THREADS = 8;
}

void RunInParallel(int count, const std::function<void(int)>& work) {
    std::vector<std::thread> running;
    for (int k = 1; k < count; ++k) {
        try {
            running.emplace_back(work, k);
        } catch (const std::system_error&) {
            work(k);
        }
    }
    // Runs after the other threads have started, so that this share overlaps theirs.
    if (count > 0) {
        work(0);
    }
    for (std::thread& t : running) {
        t.join();
    }
}

int EncodingThreads() {
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1.
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, MAX_ENCODING_THREADS);
}
