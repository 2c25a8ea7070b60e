#include "output/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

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

namespace {

// Files get the mode a plain open() would give them: 0666 less the umask.
mode_t CreationMode() {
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
    path = name;
    temporary.clear();
    struct stat info;
    if (stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        if (S_ISDIR(info.st_mode)) {
            return false;
        }
        fd = open(name.c_str(), O_WRONLY | O_TRUNC);
        return fd >= 0;
    }
    std::string folder, base;
    SplitPath(name, &folder, &base);
    std::string pattern = folder + "/." + base + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    fd = mkstemp(buffer.data());
    if (fd < 0) {
        return false;
    }
    temporary = buffer.data();
    fchmod(fd, CreationMode());
    return true;
}

bool OutputFile::Commit() {
    if (fd < 0) {
        return false;
    }
    bool closed = close(fd) == 0;
    fd = -1;
    if (temporary.empty()) {
        return closed;
    }
    if (closed && rename(temporary.c_str(), path.c_str()) == 0) {
        temporary.clear();
        return true;
    }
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
