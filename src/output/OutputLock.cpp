#include "output/OutputLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "base/Debug.h"
#include "output/Leftovers.h"
#include "output/OutputFile.h"

namespace {

// " (process N)" of the process number a lock file holds; empty when it holds none (the run
// that holds the lock may not have written it yet).
std::string HolderOf(int fd) {
    char text[32] = {};
    if (pread(fd, text, sizeof text - 1, 0) <= 0) {
        return std::string();
    }
    char* end = nullptr;
    long process = strtol(text, &end, 10);
    return end != text && process > 0 ? " (process " + std::to_string(process) + ")"
                                      : std::string();
}

// Whether `path` still names the file open as `fd`: a run that lets its lock go removes the
// file first, so a run that was waiting on it must take the lock of the file now there.
bool StillNamed(int fd, const std::string& path) {
    struct stat open, named;
    return fstat(fd, &open) == 0 && stat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// The lock file, made when missing. A lock file that another user's run left (and may
// hold) may be only readable: a lock needs no more.
int OpenLockFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    return fd >= 0 || errno != EACCES ? fd : open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

void WriteProcess(int fd) {
    const std::string text = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) == 0) {
        WriteAll(fd, text.data(), text.size());
    }
}

// Locks the open lock file `fd` of `place`, waiting when told to.
OutputLock::Outcome LockFile(int fd, const OutputPlace& place, bool wait, bool& told) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return OutputLock::Outcome::Held;
    }
    if (errno != EWOULDBLOCK) {
        LogFileError("Unable to lock the output " + place.shown + " with the lock file",
                     place.Hidden(".lock"), errno);
        VLOG(
            "The run goes on without the lock: another run writing the same output at the "
            "same time would spoil it",
            LEVEL_WARNING);
        return OutputLock::Outcome::Unlocked;
    }
    const std::string holder = HolderOf(fd);
    if (!wait) {
        const std::string message = "The output " + place.shown +
                                    " is being written by another run of Varnel" + holder +
                                    "; run again when it has finished, or with --wait";
        VLOG(message.c_str(), LEVEL_ERROR);
        return OutputLock::Outcome::Refused;
    }
    if (!told) {
        const std::string line =
            "Waiting for another run of Varnel" + holder + " to finish writing " + place.shown;
        pDebug.Log(line.c_str());
        told = true;
    }
    if (flock(fd, LOCK_EX) != 0) {
        // A signal the run handles (Ctrl-C once its handlers are in place) ends the wait.
        const std::string message = "Stopped waiting for the other run of Varnel writing " +
                                    place.shown + "; nothing was written";
        VLOG(message.c_str(), LEVEL_ERROR);
        return OutputLock::Outcome::Refused;
    }
    return OutputLock::Outcome::Held;
}

}  // namespace

OutputPlace PlaceOfOutput(const std::string& output, bool followLinks) {
    OutputPlace place;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(output, ec);
    place.shown = ec ? output : absolute.lexically_normal().string();
    std::string target = output;
    while (target.size() > 1 && target.back() == '/') {
        target.pop_back();
    }
    if (followLinks) {
        target = FollowLinks(target);
    }
    std::string folder, base;
    SplitPath(target, &folder, &base);
    struct stat info;
    const bool special =
        stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
    if (!base.empty() && base != "." && base != ".." && !special) {
        place.folder = folder;
        place.name = base;
    }
    return place;
}

OutputLock::~OutputLock() {
    Release();
}

OutputLock::Outcome OutputLock::Take(const OutputPlace& place, bool wait) {
    Release();
    if (place.name.empty()) {
        return Outcome::Unlocked;
    }
    const std::string file = place.Hidden(".lock");
    bool told = false;
    for (;;) {
        // A folder that cannot hold the lock file cannot hold the output either: its own
        // error says why.
        const int opened = OpenLockFile(file);
        if (opened < 0) {
            return Outcome::Unlocked;
        }
        const Outcome outcome = LockFile(opened, place, wait, told);
        if (outcome == Outcome::Held && StillNamed(opened, file)) {
            fd = opened;
            path = file;
            WriteProcess(fd);
            return outcome;
        }
        close(opened);
        if (outcome != Outcome::Held) {
            return outcome;
        }
    }
}

void OutputLock::Release() {
    if (fd < 0) {
        return;
    }
    // Removed while still locked: whoever locks the file after this finds it gone and
    // opens the file of the next run.
    unlink(path.c_str());
    close(fd);
    fd = -1;
    path.clear();
}

bool OutputLocks::Take(const std::vector<OutputPlace>& places, bool wait) {
    std::set<std::string> files;
    for (const OutputPlace& place : places) {
        if (!files.insert(place.Hidden(".lock")).second) {
            continue;  // two names of one place
        }
        auto lock = std::make_unique<OutputLock>();
        switch (lock->Take(place, wait)) {
            case OutputLock::Outcome::Held:
                RemoveLeftovers(place);
                held.push_back(std::move(lock));
                break;
            case OutputLock::Outcome::Refused:
                held.clear();
                return false;
            case OutputLock::Outcome::Unlocked:
                break;
        }
    }
    return true;
}
