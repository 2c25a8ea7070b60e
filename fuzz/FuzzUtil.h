#pragma once

// Shared helpers of the fuzz targets: a registry of targets, a per-process scratch
// directory the fuzzed bytes are written into, and the split of one input into files.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;
using RunFn = int (*)(const uint8_t* data, size_t size);
using SeedsFn = std::vector<Bytes> (*)();

struct Target {
    const char* name;
    RunFn run;
    SeedsFn seeds;
};

// Targets register themselves at start-up; the list is sorted by name.
const std::vector<Target>& Targets();
const Target* FindTarget(const std::string& name);

struct Registration {
    Registration(const char* name, RunFn run, SeedsFn seeds);
};

// The scratch directory of this process (made on first use, removed at exit), and a
// file in it holding `bytes`. Readers are opened on these paths.
const std::string& ScratchDir();
std::string WriteScratch(const std::string& name, const uint8_t* data, size_t size);
std::string WriteScratch(const std::string& name, const Bytes& bytes);
// Writes `bytes` at `offset` of an otherwise empty (sparse) file.
std::string WriteScratchAt(const std::string& name, uint64_t offset, const Bytes& bytes);

// An input is cut into `parts` files: each but the last is preceded by its 16-bit
// little-endian length (cut short where the input ends); the last takes the rest.
std::vector<Bytes> Split(const uint8_t* data, size_t size, size_t parts);
// The inverse, for seeds.
Bytes Join(const std::vector<Bytes>& parts);

// Keeps the readers' damage warnings off the terminal while fuzzing.
void QuietLog();

// Reads an index-file image's 12-byte entries that are in use: their numbers, at most `cap`.
std::vector<uint32_t> UsedEntries(const Bytes& index, size_t cap);

// A file's bytes, at most `limit` of them (seed making, replays).
Bytes ReadBytes(const std::string& path, size_t limit = SIZE_MAX);

}  // namespace fuzz

// Defines a target: `name` is its registry name. Built as a libFuzzer binary (with
// VARNEL_LIBFUZZER_ENTRY), the file also provides the fuzzer's entry.
#ifdef VARNEL_LIBFUZZER_ENTRY
#define VARNEL_FUZZ_ENTRY(name)                                               \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
        return FuzzRun_##name(data, size);                                    \
    }
#else
#define VARNEL_FUZZ_ENTRY(name)
#endif

#define VARNEL_FUZZ_TARGET(name)                                                                \
    static int FuzzRun_##name(const uint8_t* data, size_t size);                                \
    static std::vector<fuzz::Bytes> FuzzSeeds_##name();                                         \
    static fuzz::Registration fuzzRegistration_##name(#name, FuzzRun_##name, FuzzSeeds_##name); \
    VARNEL_FUZZ_ENTRY(name)                                                                     \
    static int FuzzRun_##name(const uint8_t* data, size_t size)

#define VARNEL_FUZZ_SEEDS(name) static std::vector<fuzz::Bytes> FuzzSeeds_##name()
