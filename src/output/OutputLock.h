#pragma once

#include <memory>
#include <string>
#include <vector>

// Where a run keeps the hidden files of an output: its folder and the name they are named
// after (".NAME.XXXXXX" temporaries, ".NAME.old.XXXXXX" a map being replaced, ".NAME.lock").
struct OutputPlace {
    std::string folder;  // as the system is to open it (relative names stay relative)
    std::string name;    // empty: the output has no place of its own (".", "/", a device)
    std::string shown;   // the output as named, made absolute: for messages
    // The hidden name ".NAME" + `suffix` in the folder.
    std::string Hidden(const std::string& suffix) const { return folder + "/." + name + suffix; }
};

// The place of the output `output` as named (a web map's trailing slashes allowed): beside
// where its links lead, as the image and the map are written, or beside the name itself when
// `followLinks` is false. An output that exists as something other than a file or folder
// (a device, a pipe) is written in place and has none.
OutputPlace PlaceOfOutput(const std::string& output, bool followLinks = true);

// A run's exclusive hold on an output, so that two runs never write it at the same time: a
// lock (flock) on ".NAME.lock" beside it, holding the run's process number. Released, and
// its file removed, by Release or the destructor; the system releases it when the process
// ends in any other way, so a lock file that a killed run left stops nobody.
class OutputLock {
public:
    enum class Outcome {
        Held,     // the output is this run's until Release
        Refused,  // another run holds it (reported as an error)
        Unlocked  // no lock can be made there (no place, a folder that cannot hold it): the
                  // run goes on without, and writing the output will tell what is wrong
    };

    OutputLock() = default;
    ~OutputLock();
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;

    // Takes the lock of `place`. When another run holds it: without `wait` an error naming
    // the output (and the other run's process), with it one line saying so, then waits.
    Outcome Take(const OutputPlace& place, bool wait);
    // Removes the lock file and lets the lock go.
    void Release();

private:
    std::string path;  // the lock file while held
    int fd = -1;
};

// The locks of a run's outputs, taken in their order; with each lock held, the leftovers
// of killed runs for that output are removed (RemoveLeftovers).
class OutputLocks {
public:
    // False when one was refused (reported); none is held then.
    bool Take(const std::vector<OutputPlace>& places, bool wait);

private:
    std::vector<std::unique_ptr<OutputLock>> held;
};
