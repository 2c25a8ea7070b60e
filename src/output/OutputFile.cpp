/*
 * Create opens a descriptor, the caller writes through it, and Commit or Discard ends the write.
 * The state between these calls is held in two members: fd is -1 when nothing is open, and
 * temporary is non-empty only while there is a hidden file to rename or delete. An object
 * destroyed before Commit therefore leaves no temporary file behind if the unlink succeeds.
 */
#include "output/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/Debug.h"

// The root keeps its slash: "/a" gives "/" and "a". A trailing slash gives an empty name.
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        *folder = ".";
        *name = path;
    } else {
        *folder = slash == 0 ? "/" : path.substr(0, slash);
        *name = path.substr(slash + 1);
    }
}

void LogFileError(const std::string& what, const std::string& path, int errorNumber) {
    std::string message = what + " " + path;
    VLOG_REASON(message.c_str(), LEVEL_ERROR, errorNumber);
}

std::string FollowLinks(const std::string& path) {
    std::string name = path;
    // As many links as the system itself follows before it gives up (ELOOP).
    for (int hop = 0; hop < 40; ++hop) {
        std::vector<char> target(4096);
        ssize_t length = readlink(name.c_str(), target.data(), target.size());
        // readlink fails on a name that is no link, which is the usual way out. A completely
        // filled buffer may hold a cut-off target, so it is not followed.
        if (length <= 0 || static_cast<size_t>(length) >= target.size()) {
            break;
        }
        std::string next(target.data(), static_cast<size_t>(length));
        std::string folder, base;
        SplitPath(name, &folder, &base);
        name = next[0] == '/' ? next : folder + "/" + next;
    }
    return name;
}

namespace {

// Files get the mode a plain open() would give them: 0666 less the umask.
mode_t CreationMode() {
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives
    // 0644.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

OutputFile::~OutputFile() {
    Discard();
}

bool OutputFile::Create(const std::string& name) {
    Discard();
    path = FollowLinks(name);
    temporary.clear();
    error = 0;
    struct stat info;
    // A name that does not exist fails stat and takes the temporary file's way below.
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        if (S_ISDIR(info.st_mode)) {
            error = EISDIR;
            return false;
        }
        fd = open(path.c_str(), O_WRONLY | O_TRUNC);
        error = fd >= 0 ? 0 : errno;
        return fd >= 0;
    }
    std::string folder, base;
    SplitPath(path, &folder, &base);
    // The same folder means the same file system as a rule, which rename needs.
    std::string pattern = folder + "/." + base + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    fd = mkstemp(buffer.data());
    if (fd < 0) {
        error = errno;
        return false;
    }
    temporary = buffer.data();
    // mkstemp makes the file readable and writable by its owner alone.
    fchmod(fd, CreationMode());
    return true;
}

bool OutputFile::Commit() {
    if (fd < 0) {
        return false;
    }
    // close can report a late write error, so the rename waits for its success.
    bool closed = close(fd) == 0;
    error = closed ? 0 : errno;
    fd = -1;
    if (temporary.empty()) {
        return closed;
    }
    if (closed && rename(temporary.c_str(), path.c_str()) == 0) {
        temporary.clear();
        return true;
    }
    // An error from close is kept; otherwise rename's errno is read before unlink can change it.
    error = error != 0 ? error : errno;
    unlink(temporary.c_str());
    temporary.clear();
    return false;
}

bool OutputFile::Discard() {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
    if (temporary.empty()) {
        return false;
    }
    bool deleted = unlink(temporary.c_str()) == 0;
    temporary.clear();
    return deleted;
}

bool WriteAll(int fd, const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // One call may take fewer bytes than asked, so the loop goes on from where it stopped.
        ssize_t written = write(fd, bytes, size);
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}
