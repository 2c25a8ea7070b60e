// Replays inputs through a fuzz target without the fuzzer:
//   fuzz_repro <target> <file or directory>...
//   fuzz_repro --seeds <directory>     writes every target's seeds to <directory>/<target>/
//   fuzz_repro --list

#include <cstdio>
#include <filesystem>
#include <string>

#include "FuzzUtil.h"

namespace {
namespace fs = std::filesystem;

// Runs saved inputs through a registered target, or lists the targets or writes out their seeds.
// main picks the mode from the arguments, finds the target once and adds up what Replay returns
// for each path. Replay runs a single file, or the regular files directly inside a directory
// without descending further, and returns the number of runs. Exit status is 1 when a seed cannot
// be written and 2 for wrong usage or an unknown target.
int Replay(const fuzz::Target& target, const fs::path& path) {
    if (fs::is_directory(path)) {
        int runs = 0;
        for (const auto& entry : fs::directory_iterator(path)) {
            runs += entry.is_regular_file() ? Replay(target, entry.path()) : 0;
        }
        return runs;
    }
    fuzz::Bytes input = fuzz::ReadBytes(path.string());
    printf("%s: %s (%zu bytes)\n", target.name, path.c_str(), input.size());
    // Flushed before the run, so the input's name is already out if the target aborts the process.
    fflush(stdout);
    target.run(input.data(), input.size());
    return 1;
}

int WriteSeeds(const fs::path& dir) {
    for (const fuzz::Target& t : fuzz::Targets()) {
        fs::create_directories(dir / t.name);
        int n = 0;
        for (const fuzz::Bytes& seed : t.seeds()) {
            std::string path = (dir / t.name / ("seed-" + std::to_string(n++))).string();
            FILE* f = fopen(path.c_str(), "wb");
            // fclose is checked too, because buffered bytes may only be written then and fail
            // there.
            if (!f || fwrite(seed.data(), 1, seed.size(), f) != seed.size() || fclose(f) != 0) {
                fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
        }
    }
    return 0;
}

int Usage() {
    fprintf(stderr,
            "usage: fuzz_repro <target> <file or directory>...\n"
            "       fuzz_repro --seeds <directory>\n"
            "       fuzz_repro --list\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (const fuzz::Target& t : fuzz::Targets()) {
            printf("%s\n", t.name);
        }
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--seeds") {
        return WriteSeeds(argv[2]);
    }
    // A lone --seeds ends here, while --list with an extra argument passes and is looked up as a
    // target name.
    if (argc < 3) {
        return Usage();
    }
    const fuzz::Target* target = fuzz::FindTarget(argv[1]);
    if (!target) {
        fprintf(stderr, "unknown target %s\n", argv[1]);
        return 2;
    }
    int runs = 0;
    for (int i = 2; i < argc; ++i) {
        runs += Replay(*target, argv[i]);
    }
    printf("%d inputs replayed\n", runs);
    return 0;
}
