/*
 * Lets separate jobs draw one web map in shares that meet in a folder beside the output, and lets
 * a last job put the result in place. Both ways of opening the folder locate it through the
 * target's check and compare the settings held there with the caller's, so they must come before
 * the other calls, which use the folder's name and the number of shares. A share is then guarded
 * by its lock file and reported complete by its stamp file. The free functions at the end divide
 * the picture's rows among the shares.
 */
#include "output/MapShares.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "base/Debug.h"
#include "output/OutputFile.h"
#include "output/TilePyramid.h"

namespace {

void LogError(const std::string& message, int number = 0) {
    VLOG_REASON(message.c_str(), LEVEL_ERROR, number);
}

// A file that cannot be opened gives an empty string, the same as an empty file; CheckSettings
// refuses that for want of the count line.
std::string ReadWhole(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// lstat does not follow links, so a link counts as existing even when what it points to is gone.
bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The first line of `a` that differs from the line of `b` in its place, and that line.
std::pair<std::string, std::string> FirstDifference(const std::string& a, const std::string& b) {
    std::istringstream left(a), right(b);
    std::string x, y;
    while (true) {
        bool more = static_cast<bool>(std::getline(left, x));
        bool moreRight = static_cast<bool>(std::getline(right, y));
        if (!more && !moreRight) {
            return {"", ""};
        }
        // A text that ends early differs too: "a\nb" against "a" gives {"b", "nothing"}.
        if (!more || !moreRight || x != y) {
            return {more ? x : "nothing", moreRight ? y : "nothing"};
        }
    }
}

// An array rather than a pointer, so that sizeof kCountWord - 1 is its length, 7, where the number
// starts in the first line.
const char kCountWord[] = "shares ";

}  // namespace

std::string SharesFolderOf(const std::string& target) {
    std::string folder, base;
    SplitPath(target, &folder, &base);
    const std::string name = "." + base + ".varnel-shares";
    std::error_code ec;
    // The absolute path keeps the name valid whatever folder the target was named from; if it
    // cannot be had, the name stays relative to the target's own folder.
    std::filesystem::path whole = std::filesystem::absolute(folder, ec);
    return ec ? folder + "/" + name : (whole / name).lexically_normal().string();
}

MapShares::MapShares(const std::string& output) : path(output), target(output) {}

MapShares::~MapShares() {
    for (int fd : locks) {
        // Closing the descriptor gives up the flock lock; the lock file stays until the shares
        // folder is removed.
        close(fd);
    }
}

bool MapShares::Locate() {
    if (!target.Check()) {
        return false;
    }
    // Taken after Check, which follows links: jobs that name the map through a link and jobs that
    // name it directly then meet in the same folder.
    folder = SharesFolderOf(target.Target());
    return true;
}

bool MapShares::OpenForShare(const std::string& settings, int shares) {
    count = shares;
    if (!Locate()) {
        return false;
    }
    // EEXIST is the usual case for every job but the first. Trying mkdir at once leaves no gap
    // between a test and the making in which another job could step in.
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        LogError("Unable to create the shares folder " + folder, errno);
        return false;
    }
    const std::string text = kCountWord + std::to_string(count) + "\n" + settings;
    if (!WriteSettings(text)) {
        LogError("Unable to write the settings of the shares into " + folder, errno);
        return false;
    }
    // Needed even when this job has just written its settings, since another job's file may have
    // got there first.
    if (!CheckSettings(text, false)) {
        return false;
    }
    if (mkdir(MapFolder().c_str(), 0777) != 0 && errno != EEXIST) {
        LogError("Unable to create the folder " + MapFolder(), errno);
        return false;
    }
    return true;
}

bool MapShares::OpenForFinish(const std::string& settings) {
    if (!Locate()) {
        return false;
    }
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        LogError("No shares of the web map " + path + " to finish: there is no folder " + folder +
                 " (run the shares with --tiles K/N first)");
        return false;
    }
    return CheckSettings(settings, true);
}

// The settings go in under a temporary name and are linked to their own, which fails
// when another job's are there already: the first job's stand.
bool MapShares::WriteSettings(const std::string& text) {
    const std::string file = folder + "/settings";
    // Just a shortcut: two jobs may both get past it, and the link below then decides between
    // them.
    if (Exists(file)) {
        return true;
    }
    std::string pattern = file + ".XXXXXX";
    int fd = mkstemp(&pattern[0]);
    if (fd < 0) {
        return false;
    }
    // The umask can be read only by setting it, so it is put back at once. mkstemp makes the file
    // 0600; with a umask of 022 it becomes 0644, which jobs of other users can read.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    bool written = WriteAll(fd, text.data(), text.size());
    written = close(fd) == 0 && written;
    // link() refuses a name that is taken, where rename() would replace the file. EEXIST counts as
    // success because CheckSettings compares the contents next.
    bool linked = written && (link(pattern.c_str(), file.c_str()) == 0 || errno == EEXIST);
    // unlink may change errno, which the caller logs.
    int number = errno;
    unlink(pattern.c_str());
    errno = number;
    return linked;
}

// `wanted`: the settings with the number of shares before them, or (anyCount) without,
// the number then taken from the folder's.
bool MapShares::CheckSettings(const std::string& wanted, bool anyCount) {
    const std::string file = folder + "/settings";
    std::string held = ReadWhole(file);
    size_t firstLine = held.find('\n');
    // The first line must look like "shares 8": the word, a number of at least 1 and a line end.
    if (held.compare(0, sizeof kCountWord - 1, kCountWord) != 0 || firstLine == std::string::npos ||
        atoi(held.c_str() + sizeof kCountWord - 1) < 1) {
        LogError("The shares folder " + folder +
                 " has no readable settings file; delete the folder to begin again");
        return false;
    }
    // The finish is not told the number of shares: it is taken from the first line, and that line
    // removed so that the rest compares with the bare settings.
    if (anyCount) {
        count = atoi(held.c_str() + sizeof kCountWord - 1);
        held.erase(0, firstLine + 1);
    }
    if (held == wanted) {
        return true;
    }
    std::pair<std::string, std::string> differ = FirstDifference(held, wanted);
    LogError("The shares folder " + folder + " was begun with other settings: it has '" +
             differ.first + "' where this run has '" + differ.second +
             "'; run every share and the finish with the same settings, or delete the folder "
             "to begin again");
    return false;
}

std::string MapShares::StampName(int share) const {
    return folder + "/share-" + std::to_string(share) + ".done";
}

bool MapShares::Lock(int share) {
    const std::string file = folder + "/share-" + std::to_string(share) + ".lock";
    int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        LogError("Unable to create the lock file " + file, errno);
        return false;
    }
    // LOCK_NB fails at once instead of waiting for the other run. The lock belongs to this opening
    // of the file, so locking the same share twice in one process fails as well.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int number = errno;
        close(fd);
        if (number == EWOULDBLOCK) {
            LogError("Share " + std::to_string(share) + " of " + std::to_string(count) +
                     " is being drawn by another run right now (it holds " + file + ")");
        } else {
            LogError("Unable to lock " + file, number);
        }
        return false;
    }
    // The descriptor stays open until the destructor, and the lock with it.
    locks.push_back(fd);
    return true;
}

std::string MapShares::Stamp(int share) const {
    return ReadWhole(StampName(share));
}

bool MapShares::WriteStamp(int share, const std::string& text) {
    const std::string file = StampName(share);
    const std::string temporary = file + ".tmp";
    // The rename replaces the stamp in one step, so Missing cannot take a half-written file for a
    // finished share.
    if (!WriteWholeFile(temporary, text.data(), text.size()) ||
        rename(temporary.c_str(), file.c_str()) != 0) {
        LogError("Unable to write the stamp " + file, errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::vector<int> MapShares::Missing() const {
    std::vector<int> missing;
    for (int share = 0; share < count; ++share) {
        if (!Exists(StampName(share))) {
            missing.push_back(share);
        }
    }
    return missing;
}

bool MapShares::PutInPlace(const std::function<bool(const std::string& page)>& writePage) {
    // Adopt checks the target again, as it may have changed while the shares were drawn, and keeps
    // the map folder from being deleted if Finish fails.
    if (!target.Adopt(MapFolder()) || !target.Finish(writePage)) {
        return false;
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    // The map is in place by now, so a folder left behind is worth a warning but not a failure.
    if (ec) {
        std::string message = "The shares folder " + folder + " could not be removed";
        VLOG_REASON(message.c_str(), LEVEL_WARNING, ec.value());
    }
    return true;
}

int ShareZooms(int width, int height, int count) {
    for (int zooms = DeepestZoom(width, height); zooms > 0; --zooms) {
        const int64_t band = int64_t{TILE_SIZE} << zooms;
        // With a height of 20000 and 4 jobs, 16 rows are wanted: 3 zooms give bands of 2048 and 10
        // rows, 2 zooms give bands of 1024 and 20 rows, so 2 is returned if the deepest zoom
        // reaches it.
        if ((height + band - 1) / band >= 4 * int64_t{count}) {
            return zooms;
        }
    }
    return 0;
}

std::vector<char> ShareBands(int height, int zooms, int count, int index) {
    const int64_t band = int64_t{TILE_SIZE} << zooms;
    const int64_t rows = (height + band - 1) / band;
    std::vector<char> bands(static_cast<size_t>(rows), 0);
    // One share's end is the next one's start, so no row is drawn twice or left out: 10 rows among
    // 4 shares split as 0-1, 2-4, 5-6 and 7-9.
    for (int64_t row = index * rows / count; row < (index + 1) * rows / count; ++row) {
        bands[static_cast<size_t>(row)] = 1;
    }
    return bands;
}

std::string MissingSharesText(const std::vector<int>& missing, int count) {
    std::string list;
    for (size_t k = 0; k < missing.size(); ++k) {
        const char* before = k == 0 ? "" : k + 1 == missing.size() ? " and " : ", ";
        list += before + std::to_string(missing[k]);
    }
    const bool one = missing.size() == 1;
    return std::string(one ? "Share " : "Shares ") + list + " of " + std::to_string(count) +
           (one ? " has" : " have") + " not finished";
}
