#pragma once

#include <functional>

// Runs work(0) .. work(count - 1) at once, work(0) on the calling thread, and returns when
// all are done; a share whose thread cannot be started runs on the calling thread.
void RunInParallel(int count, const std::function<void(int)>& work);

// Threads for encoding: one per core, at most 8.
int EncodingThreads();
