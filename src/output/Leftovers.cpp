/*
 * Sorts the entries beside an output by their names into temporaries and earlier maps that were
 * moved aside, then deals with each group in turn. Temporaries are deleted, unless a folder could
 * belong to a different output. An earlier map is renamed back when its output is gone; otherwise
 * its record splits it, the user's entries moving into the present map and the claimed ones being
 * deleted. Folders that held both go by rmdir, which refuses one with anything in it, so an entry
 * that could not be moved also keeps its parents.
 */
#include "output/Leftovers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "base/Debug.h"
#include "output/MapFolder.h"
#include "output/OutputFile.h"

namespace {

namespace fs = std::filesystem;

const char kLeftBy[] = ", left by a run of Varnel that was killed";

// The letters mkstemp and mkdtemp put in place of XXXXXX.
bool TemporaryLetters(const std::string& text, size_t from) {
    // The length is tested first, so the iterator arithmetic below stays inside the text. For
    // ".map.a1B2c3" and from = 5 the size is 11 and the last six characters are checked.
    return text.size() == from + 6 &&
           std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

// Whether `entry` is ".NAME." `middle` and six such letters.
bool NamedAfter(const std::string& entry, const std::string& name, const std::string& middle) {
    // With an empty middle, ".map.old.a1B2c3" does not match: ten characters follow ".map.", not
    // six. An entry therefore fits at most one of the two patterns RemoveLeftovers tries.
    const std::string head = "." + name + "." + middle;
    return entry.compare(0, head.size(), head) == 0 && TemporaryLetters(entry, head.size());
}

// Uses lstat, so a symbolic link counts as there even when what it points to is gone.
bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// A symbolic link to a folder is not a folder here, which keeps RemoveOurs from following a link
// out of the map.
bool IsFolder(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The path for messages, absolute and without "." or ".." parts; the path as given when it cannot
// be made absolute.
std::string Shown(const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return ec ? path : absolute.lexically_normal().string();
}

// The names are collected before anything is done with them, because the callers delete and rename
// entries of the same folder. A folder that cannot be opened gives an empty list.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        names.push_back(entry.path().filename().string());
    }
    // Sorting makes the order of the work, and so of the log, independent of the file system.
    std::sort(names.begin(), names.end());
    return names;
}

// A temporary folder of an output "STEM.old" is named as a map of the output STEM being
// replaced would be: while STEM is there, such a folder may be STEM's and is left alone.
bool MaybeAnotherOutputsMap(const OutputPlace& place) {
    // For the output "map.old" the temporary folder ".map.old.a1B2c3" looks the same as a
    // moved-aside map of "map", so it is spared while "map" exists. The name must be longer than
    // ".old", or no STEM would remain.
    const std::string old = ".old";
    const std::string& name = place.name;
    return name.size() > old.size() &&
           name.compare(name.size() - old.size(), old.size(), old) == 0 &&
           Exists(place.folder + "/" + name.substr(0, name.size() - old.size()));
}

void RemoveTemporary(const OutputPlace& place, const std::string& entry) {
    const std::string path = place.folder + "/" + entry;
    // Only a folder is in doubt, since the maps that are moved aside are folders; a temporary file
    // is removed in either case.
    if (IsFolder(path) && MaybeAnotherOutputsMap(place)) {
        return;
    }
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) {
        LogFileError("Unable to remove the temporary", Shown(path), ec.value());
        return;
    }
    pDebug.Log(("Removed " + Shown(path) + kLeftBy).c_str());
}

// Deletes what the record claims in `root`/`relative`; a folder of Varnel's goes when
// nothing else is left in it.
void RemoveOurs(const std::string& root, const std::string& relative, const MapRecord& record) {
    // An empty `relative` stands for the root itself. The calls go down before the folder is
    // removed, as rmdir needs it empty.
    for (const std::string& name : Names(root + "/" + relative)) {
        const std::string inner = relative.empty() ? name : relative + "/" + name;
        const std::string path = root + "/" + inner;
        if (!record.Ours(inner)) {
            continue;
        }
        if (IsFolder(path)) {
            RemoveOurs(root, inner, record);
            // The result is ignored on purpose of the rule above: a folder still holding an
            // unclaimed entry makes rmdir fail and stays.
            rmdir(path.c_str());
        } else {
            unlink(path.c_str());
        }
    }
}

// Every file and folder left under `root`, as paths inside it, at most `most` of them.
std::string Remaining(const std::string& root, size_t most) {
    // With seven paths left and `most` 5, the text is the first five in sorted order, then " and 2
    // more".
    std::vector<std::string> left;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        left.push_back(it->path().string().substr(root.size() + 1));
    }
    std::sort(left.begin(), left.end());
    std::string text;
    for (size_t i = 0; i < left.size() && i < most; ++i) {
        text += (i ? ", " : "") + left[i];
    }
    return left.size() > most ? text + " and " + std::to_string(left.size() - most) + " more"
                              : text;
}

void PutBack(const std::string& old, const std::string& target) {
    if (rename(old.c_str(), target.c_str()) != 0) {
        LogFileError("Unable to put back the map " + Shown(target) + " from", Shown(old), errno);
        return;
    }
    pDebug.Log(("Put back the map " + Shown(target) +
                ", which a run of Varnel that was killed "
                "had moved aside to " +
                Shown(old))
                   .c_str());
}

// The user's entries of the map `old` go into `target`; the rest of it is Varnel's.
void MergeInto(const std::string& old, const std::string& target) {
    // Read before anything moves or goes, because RemoveOurs deletes the record file along with
    // the rest.
    const MapRecord record = MapRecord::Read(old);
    MoveUserEntries(old, target, record);
    RemoveOurs(old, "", record);
    // Success proves that the folder was empty, so everything of the user's had been moved;
    // failure leads to the warning that lists what stayed.
    if (rmdir(old.c_str()) == 0) {
        pDebug.Log(("Removed the earlier map " + Shown(old) + kLeftBy +
                    "; what it held that Varnel had not written is now in " + Shown(target))
                       .c_str());
        return;
    }
    const std::string message = "The earlier map " + Shown(old) + kLeftBy +
                                ", holds files that Varnel did not write and that could not be "
                                "moved into " +
                                Shown(target) +
                                " (a file of the same name is there, or moving failed); they are "
                                "kept where they are: " +
                                Remaining(old, 5);
    VLOG(message.c_str(), LEVEL_WARNING);
}

void SettleOldMap(const OutputPlace& place, const std::string& entry) {
    const std::string old = place.folder + "/" + entry;
    const std::string target = place.folder + "/" + place.name;
    // An output "NAME.old" names its temporaries as NAME's maps being replaced are named.
    if (!IsFolder(old) || Exists(target + ".old")) {
        return;
    }
    // When several earlier maps are left, the first in sorted order is put back, and the next ones
    // then find the target there and are merged into it.
    if (!Exists(target)) {
        PutBack(old, target);
    } else if (IsFolder(target)) {
        MergeInto(old, target);
    } else {
        const std::string message = "The earlier map " + Shown(old) + kLeftBy +
                                    ", is kept: " + Shown(target) +
                                    " is not a folder to put it back into";
        VLOG(message.c_str(), LEVEL_WARNING);
    }
}

}  // namespace

void RemoveLeftovers(const OutputPlace& place) {
    if (place.name.empty()) {
        return;
    }
    // Both lists are filled before anything changes on disk. Temporaries go first, then the
    // earlier maps are settled one by one.
    std::vector<std::string> temporaries, olds;
    for (const std::string& entry : Names(place.folder)) {
        if (NamedAfter(entry, place.name, "")) {
            temporaries.push_back(entry);
        } else if (NamedAfter(entry, place.name, "old.")) {
            olds.push_back(entry);
        }
    }
    for (const std::string& entry : temporaries) {
        RemoveTemporary(place, entry);
    }
    for (const std::string& entry : olds) {
        SettleOldMap(place, entry);
    }
}
