/*
 * Decides which entries of a web map folder are Varnel's, from the record in the folder or,
 * without one, from fixed names. WriteMapRecord lists what the folder holds at that moment;
 * MapRecord::Read loads the list again and compares the page with its checksum, so that an edited
 * page counts as the user's. MoveUserEntries walks one map with such a record and carries the
 * unclaimed entries over to another. The record has to be written after all of Varnel's files and
 * before any of the user's arrive, or it would claim too little or too much.
 */
#include "output/MapFolder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "output/Viewer.h"

const char kMapRecordName[] = "varnel-files.txt";
const char kMapPageName[] = "index.html";
const char kMapPageBesideName[] = "index.varnel.html";

namespace {

namespace fs = std::filesystem;

// Each line starts with '#', which is how MapRecord::Read knows to skip it.
const char kRecordHeading[] =
    "# The folders and files Varnel wrote into this web map, one a line; the page with its\n"
    "# checksum. Whatever else the folder holds is kept when the map is written again.\n";

// A file that cannot be opened reads as an empty string. Binary mode keeps the bytes as they are,
// as the checksum needs.
std::string ReadWhole(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// FNV-1a of 64 bits, in hex: enough to tell a page someone edited from the one written.
std::string Checksum(const std::string& bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        hash = (hash ^ c) * 0x100000001b3ull;
    }
    // Sixteen hex digits and the closing zero byte.
    char text[17];
    snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

// `relative` is `folder` or lies in it.
bool Within(const std::string& relative, const std::string& folder) {
    // The slash is part of the comparison: "tiles/3" lies in "tiles", but "tiles2" does not.
    return relative == folder || relative.compare(0, folder.size() + 1, folder + "/") == 0;
}

// What Varnel writes into a map, by name, for maps written before they kept a record.
bool NamedOurs(const std::string& relative) {
    return relative == "map.json" || relative == kMapPageName || relative == kMapPageBesideName ||
           Within(relative, "leaflet") || Within(relative, "tiles");
}

bool IsFolder(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Moves `source` to `target` unless something is there already; parents are made.
bool MoveEntry(const std::string& source, const std::string& target) {
    // rename would replace an existing file without asking, so a taken place is looked for first;
    // lstat also sees a dangling link there.
    struct stat info;
    if (lstat(target.c_str(), &info) == 0) {
        return false;
    }
    std::error_code ec;
    // An error here is not looked at, since without the parent folder the rename below fails and
    // reports it.
    fs::create_directories(fs::path(target).parent_path(), ec);
    return rename(source.c_str(), target.c_str()) == 0;
}

// Returns how many entries stayed behind. A claimed folder is not moved but searched, as the user
// may have put files inside it; an unclaimed one moves whole, with no look at its contents.
int MoveWithin(const std::string& from, const std::string& to, const std::string& relative,
               const MapRecord& record) {
    std::vector<std::string> names;  // read first: the folder changes as entries leave
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(from + "/" + relative, ec)) {
        names.push_back(entry.path().filename().string());
    }
    // A folder that cannot be listed counts as one entry left, so the caller does not take the
    // move for complete.
    int left = ec ? 1 : 0;
    for (const std::string& name : names) {
        std::string inner = relative.empty() ? name : relative + "/" + name;
        if (!record.Ours(inner)) {
            left += MoveEntry(from + "/" + inner, to + "/" + inner) ? 0 : 1;
        } else if (IsFolder(from + "/" + inner)) {
            left += MoveWithin(from, to, inner, record);
        }
    }
    return left;
}

}  // namespace

MapRecord MapRecord::Read(const std::string& folder) {
    MapRecord record;
    std::ifstream in(folder + "/" + kMapRecordName);
    // An opened file counts as a record even if it lists nothing; then no entry but the record
    // itself is claimed.
    record.recorded = static_cast<bool>(in);
    std::string pageSum;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // The page's line is its name, a tab and the checksum. The name alone goes into the
        // entries, the rest is kept for the comparison below.
        size_t tab = line.find('\t');
        if (tab != std::string::npos) {
            pageSum = line.substr(tab + 1);
            line.resize(tab);
        }
        record.entries.insert(line);
    }
    const std::string page = folder + "/" + kMapPageName;
    struct stat info;
    // With no page there is nothing to keep, and pageKept stays false.
    if (lstat(page.c_str(), &info) != 0) {
        return record;
    }
    // Without a record, the page is the one Varnel wrote when it is the page of map.json.
    const std::string text = ReadWhole(page);
    // With a record, the page must be listed and its bytes must give the recorded sum. A page the
    // user added later is not listed, so it counts as kept.
    const bool unchanged =
        record.recorded ? record.entries.count(kMapPageName) != 0 && Checksum(text) == pageSum
                        : text == ViewerPage(ReadWhole(folder + "/map.json"));
    record.pageKept = !unchanged;
    return record;
}

bool MapRecord::Ours(const std::string& relative) const {
    // Tested before the entries, because the record still lists a page that was edited after it
    // was written.
    if (relative == kMapPageName && pageKept) {
        return false;
    }
    // The record leaves itself out of its own list, so its name is claimed here.
    return relative == kMapRecordName ||
           (recorded ? entries.count(relative) != 0 : NamedOurs(relative));
}

// `folder` must come without a slash at its end: the relative names are cut from the full paths at
// its length plus one.
bool WriteMapRecord(const std::string& folder, const std::string& page) {
    FILE* out = fopen((folder + "/" + kMapRecordName).c_str(), "w");
    if (!out) {
        return false;
    }
    fputs(kRecordHeading, out);
    // Sorted, so that two maps of the same files have the same record whatever order the
    // file system lists them in.
    std::vector<std::string> entries;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::string relative = it->path().string().substr(folder.size() + 1);
        // The record is already in the folder, having been opened above, and is passed over.
        if (relative != kMapRecordName) {
            entries.push_back(std::move(relative));
        }
    }
    std::sort(entries.begin(), entries.end());
    for (const std::string& relative : entries) {
        fputs(relative.c_str(), out);
        if (relative == page) {
            fputs(("\t" + Checksum(ReadWhole(folder + "/" + relative))).c_str(), out);
        }
        fputc('\n', out);
    }
    const bool written = !ferror(out) && !ec;
    // Kept now because fclose may change errno. An error of the directory walk goes before one of
    // the stream.
    const int number = ec ? ec.value() : errno;
    // Buffered text may reach the disk only here, so a full disk can show up first as a failing
    // fclose.
    const bool closed = fclose(out) == 0;
    if (!written) {
        errno = number;
    }
    return written && closed;
}

int MoveUserEntries(const std::string& from, const std::string& to, const MapRecord& record) {
    return MoveWithin(from, to, "", record);
}
