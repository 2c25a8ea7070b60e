#pragma once

#include <functional>
#include <string>

#include "output/MapFolder.h"

// The folder a web map is written to, built whole in a temporary folder beside it, which
// takes its place when complete. An existing folder is replaced only when it is empty or
// holds a map of ours (map.json names Varnel); what a map of ours holds that Varnel did
// not write (varnel-files.txt records what it wrote) is kept in the new one, a changed
// index.html too, the new page then going beside it as index.varnel.html.
class MapTarget {
public:
    // `path`: the folder as the user named it, trailing slashes allowed.
    explicit MapTarget(const std::string& path);
    ~MapTarget();
    MapTarget(const MapTarget&) = delete;
    MapTarget& operator=(const MapTarget&) = delete;

    // Checks the target and makes the temporary folder; false (logged) when either fails.
    bool Begin();
    // Checks that the target can take a map (not there, empty, or a map of ours); false
    // (logged) when not.
    bool Check() { return CheckTarget(); }
    // The target folder, links followed once checked.
    const std::string& Target() const { return target; }
    // In place of Begin: the map is written into `folder`, made already beside the target
    // (on its file system), which Finish puts in place and Abort leaves where it is.
    bool Adopt(const std::string& folder);
    // The temporary folder the map is written into; empty before Begin and after Finish.
    const std::string& Work() const { return work; }
    // Writes the page through `writePage(name)` (index.html, or index.varnel.html beside a
    // page that is kept) and the record, then puts the folder in place. False when any of
    // it failed (errno says why; the temporary folder stays for Abort).
    bool Finish(const std::function<bool(const std::string& page)>& writePage);
    // Deletes the temporary folder; true when there was one and it is gone.
    bool Abort();

private:
    bool CheckTarget();
    bool PutInPlace(const MapRecord& record);
    void KeepUserEntries(const std::string& old, const MapRecord& record);

    std::string path;    // as named
    std::string target;  // without the trailing slashes, links followed
    std::string work;
    bool replacing = false;  // the target holds a map of ours
    bool adopted = false;    // the folder was not made here
};

// Writes `size` bytes to `file`, made or emptied; false when that fails (errno says why).
bool WriteWholeFile(const std::string& file, const void* data, size_t size);

// The text that marks a map.json as Varnel's.
extern const char kMapMark[];

// A temporary folder beside `target`, named after it (".NAME" `what` "XXXXXX"); empty when
// it cannot be made (errno says why).
std::string MakeTemporaryFolder(const std::string& target, const char* what);
