/*
 * Picks which set of kernel functions the program runs and hands it out as a table of pointers.
 * The first call that needs the table reads VARNEL_KERNELS, checks the wanted level against the
 * CPU and keeps the result in one atomic pointer. Active reads that pointer, and ScopedLevel swaps
 * it for a while, for all threads at once.
 */
#include "renderer/kernels/Kernels.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "renderer/kernels/Variants.h"

namespace kernels {

namespace {

const Table kGeneric = {Level::Generic,    generic::HalveRow,   generic::RgbToBgr,
                        generic::KeyedRow, generic::StaticRuns, generic::StretchedCell};
#if defined(__SSE2__)
// Halving and swapping stay generic at this level; the table takes vector versions of them from
// SSSE3 on.
const Table kSse2 = {Level::Sse2,    generic::HalveRow, generic::RgbToBgr,
                     sse2::KeyedRow, sse2::StaticRuns,  sse2::StretchedCell};
const Table kSsse3 = {Level::Ssse3,   ssse3::HalveRow,  ssse3::RgbToBgr,
                      sse2::KeyedRow, sse2::StaticRuns, sse2::StretchedCell};
const Table kAvx2 = {Level::Avx2,    ssse3::HalveRow,  ssse3::RgbToBgr,
                     sse2::KeyedRow, avx2::StaticRuns, avx2::StretchedCell};
#endif

// Kept in ascending order: Best takes the last supported entry, and kNames is indexed by the same
// enum values.
const Level kLevels[] = {Level::Generic, Level::Sse2, Level::Ssse3, Level::Avx2};
const char* const kNames[] = {"generic", "sse2", "ssse3", "avx2"};

Level Best() {
    Level best = Level::Generic;
    for (Level level : kLevels) {
        if (Supported(level)) {
            best = level;
        }
    }
    return best;
}

// The table in use, chosen at the first use.
std::atomic<const Table*>& Slot() {
    static std::atomic<const Table*> slot{&TableFor(ChooseLevel(getenv("VARNEL_KERNELS")))};
    return slot;
}

}  // namespace

bool Supported(Level level) {
#if defined(__SSE2__)
    __builtin_cpu_init();
    switch (level) {
        case Level::Generic:
        case Level::Sse2:
            return true;
        case Level::Ssse3:
            return __builtin_cpu_supports("ssse3");
        case Level::Avx2:
            // SSSE3 is checked too because the AVX2 table borrows that level's HalveRow and
            // RgbToBgr.
            return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("avx2");
    }
    return false;
#else
    return level == Level::Generic;
#endif
}

std::vector<Level> SupportedLevels() {
    std::vector<Level> levels;
    for (Level level : kLevels) {
        if (Supported(level)) {
            levels.push_back(level);
        }
    }
    return levels;
}

const Table& TableFor(Level level) {
#if defined(__SSE2__)
    switch (level) {
        case Level::Generic:
            return kGeneric;
        case Level::Sse2:
            return kSse2;
        case Level::Ssse3:
            return kSsse3;
        case Level::Avx2:
            return kAvx2;
    }
#endif
    return kGeneric;
}

const char* Name(Level level) {
    return kNames[static_cast<int>(level)];
}

bool ParseLevel(const char* name, Level* level) {
    for (Level candidate : kLevels) {
        if (strcmp(name, Name(candidate)) == 0) {
            *level = candidate;
            return true;
        }
    }
    return false;
}

Level ChooseLevel(const char* wanted) {
    Level level = Best();
    if (!wanted) {
        return level;
    }
    // A failed parse leaves the level untouched; an empty name matches none and also ends here.
    if (!ParseLevel(wanted, &level)) {
        fprintf(stderr, "VARNEL_KERNELS %s is none of generic, sse2, ssse3, avx2; using %s\n",
                wanted, Name(Best()));
        return Best();
    }
    if (!Supported(level)) {
        fprintf(stderr, "VARNEL_KERNELS %s: this CPU lacks it; using %s\n", wanted, Name(Best()));
        return Best();
    }
    return level;
}

const Table& Active() {
    // Relaxed order is enough, as the tables are constants and nothing else is published with the
    // pointer.
    return *Slot().load(std::memory_order_relaxed);
}

// The exchange returns the table it replaces, so nested scopes must end in reverse order to
// restore the right one.
ScopedLevel::ScopedLevel(Level level) : previous(Slot().exchange(&TableFor(level))) {}

ScopedLevel::~ScopedLevel() {
    Slot().store(previous);
}

}  // namespace kernels
