#pragma once

#include <string>
#include <unordered_set>

// What a web map folder holds of Varnel's. Each map records, in varnel-files.txt, every
// folder and file Varnel wrote into it (and a checksum of its page), so that writing the
// map again replaces those and keeps whatever else the folder holds.
class MapRecord {
public:
    // The record of the map in `folder`. A map written before maps kept a record counts
    // as Varnel's what Varnel names so: map.json, index.html, index.varnel.html, leaflet/
    // and tiles/ with everything in them.
    static MapRecord Read(const std::string& folder);

    // Whether the entry at `relative` (a path inside the folder, "tiles/3") is Varnel's.
    // A page index.html changed since Varnel wrote it is not.
    bool Ours(const std::string& relative) const;
    // Whether the folder holds an index.html that is not Varnel's (changed, or never ours).
    bool PageKept() const { return pageKept; }

private:
    bool recorded = false;  // the folder has a record
    bool pageKept = false;
    std::unordered_set<std::string> entries;
};

// The name of the record in a map folder.
extern const char kMapRecordName[];
// The page's name, and the name the new page takes beside a page that is kept.
extern const char kMapPageName[];
extern const char kMapPageBesideName[];

// Records everything in `folder` as Varnel's, with the checksum of the page `page` (a
// name in the folder). False when the record cannot be written (errno says why).
bool WriteMapRecord(const std::string& folder, const std::string& page);

// Moves each entry of `from` that `record` does not claim to the same place in `to`
// (a folder Varnel does not claim is moved whole). An entry whose place in `to` is taken,
// or that cannot be moved, stays in `from`. Returns the number of such entries.
int MoveUserEntries(const std::string& from, const std::string& to, const MapRecord& record);
