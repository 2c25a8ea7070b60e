/*
 * Swaps a finished web map into the place of a folder by renaming. The check settles the real
 * target and whether a map there will be replaced; it runs first in both Begin and Adopt, which
 * then set the work folder that Finish requires. Finish writes the page and the record into that
 * folder, renames it to the target and carries over what the old map's record does not claim. A
 * work folder that was made here and not put in place is deleted by the destructor.
 */
#include "output/MapTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/Debug.h"
#include "output/OutputFile.h"

const char kMapMark[] = "\"generator\": \"varnel\"";

namespace {

void LogError(const std::string& message) {
    VLOG(message.c_str(), LEVEL_ERROR);
}

void LogWarning(const std::string& message) {
    VLOG(message.c_str(), LEVEL_WARNING);
}

// Folders get the mode a plain mkdir() would give them: 0777 less the umask.
mode_t FolderMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0777 & ~mask;
}

bool HoldsOurMap(const std::string& folder) {
    std::ifstream in(folder + "/map.json", std::ios::binary);
    // The mark must lie in the first 4096 bytes. A missing file reads 0 bytes, leaves an empty
    // string and so counts as no map.
    std::string head(4096, '\0');
    in.read(&head[0], static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    return head.find(kMapMark) != std::string::npos;
}

bool FolderEmpty(const std::string& folder) {
    std::error_code ec;
    // An error counts as not empty, so that a folder that cannot be read is refused rather than
    // replaced.
    return std::filesystem::is_empty(folder, ec) && !ec;
}

}  // namespace

std::string MakeTemporaryFolder(const std::string& target, const char* what) {
    std::string folder, base;
    SplitPath(target, &folder, &base);
    // The folder lies beside the target because a rename cannot cross file systems. For
    // /maps/isle, "." gives /maps/.isle.XXXXXX and ".old." gives /maps/.isle.old.XXXXXX.
    std::string pattern = folder + "/." + base + what + "XXXXXX";
    // mkdtemp writes the chosen letters over the X's, so it needs a writable copy with a closing
    // zero.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        return std::string();
    }
    // mkdtemp makes the folder 0700, and it may become the map itself: with a umask of 022 it is
    // opened to 0755.
    chmod(buffer.data(), FolderMode());
    return buffer.data();
}

bool WriteWholeFile(const std::string& file, const void* data, size_t size) {
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        return false;
    }
    bool ok = WriteAll(fd, data, size);
    // close comes first so that the descriptor is released after a failed write too; an error it
    // reports fails the whole write.
    return close(fd) == 0 && ok;
}

MapTarget::MapTarget(const std::string& name) : path(name), target(name) {
    // The last character is kept, so "/" stays "/" instead of becoming empty.
    while (target.size() > 1 && target.back() == '/') {
        target.pop_back();
    }
}

MapTarget::~MapTarget() {
    Abort();
}

bool MapTarget::CheckTarget() {
    std::string folder, base;
    SplitPath(target, &folder, &base);
    if (base.empty() || base == "." || base == "..") {
        LogError("Cannot make a web map in " + path + ": name a folder of its own, like map/");
        return false;
    }
    // A link to a folder: the map goes into the folder, built beside it.
    target = FollowLinks(target);
    struct stat info;
    if (stat(target.c_str(), &info) != 0) {
        // Set anew because the check can run more than once on one object, with the target gone in
        // between.
        replacing = false;
        return true;
    }
    if (!S_ISDIR(info.st_mode)) {
        LogError("The output " + path + " exists and is not a folder");
        return false;
    }
    replacing = HoldsOurMap(target);
    if (!replacing && !FolderEmpty(target)) {
        LogError("The output folder " + path +
                 " holds files but no Varnel web map (map.json); it is left as it is");
        return false;
    }
    // The folder is moved aside when the new map is complete and the files that are not
    // the map's moved out of it: known now rather than after drawing.
    if (replacing && access(target.c_str(), W_OK) != 0) {
        LogFileError("Unable to write the output folder", path, errno);
        return false;
    }
    return true;
}

bool MapTarget::Begin() {
    if (!CheckTarget()) {
        return false;
    }
    work = MakeTemporaryFolder(target, ".");
    if (work.empty()) {
        LogFileError("Unable to create the output folder", path, errno);
        return false;
    }
    return true;
}

bool MapTarget::Adopt(const std::string& folder) {
    if (!CheckTarget()) {
        return false;
    }
    work = folder;
    // Tells Abort, and so the destructor, to leave the caller's folder alone.
    adopted = true;
    return true;
}

// The finished folder takes the target's place; a map of ours that was there is moved
// aside first, what it holds that is not the map's is moved into the new one, and the
// rest is deleted.
bool MapTarget::PutInPlace(const MapRecord& record) {
    std::string old;
    if (replacing) {
        old = MakeTemporaryFolder(target, ".old.");
        // rename accepts an existing empty folder as its goal, so the one just made holds the name
        // until the old map moves onto it.
        if (old.empty() || rename(target.c_str(), old.c_str()) != 0) {
            return false;
        }
    }
    // When nothing was moved aside, the target is either missing or an empty folder, which rename
    // replaces.
    if (rename(work.c_str(), target.c_str()) != 0) {
        int number = errno;
        if (!old.empty()) {
            // Puts the previous map back, so that a failed swap leaves it where it was; errno is
            // saved around this for the caller.
            rename(old.c_str(), target.c_str());
        }
        errno = number;
        return false;
    }
    // The work folder is now the map itself, so Abort must find nothing to delete. Trouble with
    // the user's files after this point brings a warning, not a failure.
    work.clear();
    if (!old.empty()) {
        KeepUserEntries(old, record);
    }
    return true;
}

void MapTarget::KeepUserEntries(const std::string& old, const MapRecord& record) {
    // The old folder is deleted on a result of 0 and otherwise kept whole under its temporary
    // name, which the warning gives.
    if (MoveUserEntries(old, target, record) == 0) {
        std::error_code ec;
        std::filesystem::remove_all(old, ec);
        return;
    }
    LogWarning("Files in " + path +
               " that the map did not write could not all be put back beside the new map (a "
               "file of the map has the same name, or moving failed); they are kept in " +
               old);
}

bool MapTarget::Finish(const std::function<bool(const std::string& page)>& writePage) {
    if (work.empty()) {
        return false;
    }
    // Read before PutInPlace moves the old map away from the target.
    MapRecord record = replacing ? MapRecord::Read(target) : MapRecord();
    const std::string page = record.PageKept() ? kMapPageBesideName : kMapPageName;
    if (record.PageKept()) {
        LogWarning(std::string("The page ") + kMapPageName + " in " + path +
                   " is not the one Varnel wrote (it was changed); it is kept, and the new page "
                   "is " +
                   page);
    }
    // The order matters: the swap is reached after both the page and the record are written, and a
    // failure in either leaves the target untouched.
    return writePage(page) && WriteMapRecord(work, page) && PutInPlace(record);
}

bool MapTarget::Abort() {
    // An adopted folder is forgotten, not deleted, and the result is false. As work is cleared on
    // each path, a second call does nothing.
    if (work.empty() || adopted) {
        work.clear();
        return false;
    }
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    work.clear();
    return !ec;
}
