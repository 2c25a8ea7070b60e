#pragma once

#include <functional>
#include <string>
#include <vector>

#include "output/MapTarget.h"

// A web map drawn in shares by separate jobs (on one machine or many sharing the file
// system), then finished by one more. The jobs meet in one folder beside the output,
// .NAME.varnel-shares, which holds:
//   settings        the number of shares and the settings they were begun with
//   map/            the map being made: the shares' tiles, then the finish's; it becomes
//                   the output
//   exact/          PNG copies of the top zoom of each share, where the tiles are lossy
//   share-K.lock    held by the run of share K while it draws (flock)
//   share-K.done    share K's stamp, written when all its tiles are: what it drew
// The folder is made by whichever job comes first; it goes when the finish puts the map
// in place.
class MapShares {
public:
    // The shares of the web map `output` (a folder as the user named it).
    explicit MapShares(const std::string& output);
    ~MapShares();
    MapShares(const MapShares&) = delete;
    MapShares& operator=(const MapShares&) = delete;

    // For a share: checks that the output can take a map, makes the folder unless another
    // job has, and checks that it was begun with `settings` and `count` shares. False
    // (logged) when any of it fails.
    bool OpenForShare(const std::string& settings, int count);
    // For the finish: the folder must be there, begun with `settings`; Count() tells the
    // number of shares. False (logged) when not.
    bool OpenForFinish(const std::string& settings);
    int Count() const { return count; }

    // Takes share k's lock; false (logged) when another run holds it.
    bool Lock(int share);
    // The text of share k's stamp; empty when it has none.
    std::string Stamp(int share) const;
    // Writes share k's stamp (whole or not at all); false (logged) when that fails.
    bool WriteStamp(int share, const std::string& text);
    // The shares without a stamp, in order.
    std::vector<int> Missing() const;

    const std::string& Folder() const { return folder; }
    std::string MapFolder() const { return folder + "/map"; }
    std::string ExactFolder() const { return folder + "/exact"; }

    // Writes the page through `writePage(name)` and the record into the map, puts it in
    // place of the output as a run of the whole map does, and removes the shares folder.
    // False when that fails (errno says why); the shares folder is then left as it was.
    bool PutInPlace(const std::function<bool(const std::string& page)>& writePage);

private:
    bool Locate();
    bool WriteSettings(const std::string& text);
    bool CheckSettings(const std::string& wanted, bool anyCount);
    std::string StampName(int share) const;

    std::string path;  // as named
    MapTarget target;
    std::string folder;
    int count = 0;
    std::vector<int> locks;  // file descriptors held
};

// The name of the shares folder of the map folder `target` (links followed).
std::string SharesFolderOf(const std::string& target);

// How many zooms above the deepest a share builds itself, for a deepest zoom of width x
// height pixels shared by `count` jobs: the most that still leaves four rows of tile
// squares (256 << zooms deepest pixels a side) for each job, so that the shares are
// balanced within a row; 0 when even single tiles make fewer rows.
int ShareZooms(int width, int height, int count);

// The rows of squares of share `index` of `count` (each row of squares a band of
// 256 << zooms rows): a contiguous run, as even as whole rows allow; none when there are
// fewer rows than shares.
std::vector<char> ShareBands(int height, int zooms, int count, int index);

// "Share 3 of 8 has not finished", "Shares 2 and 5 of 8 have not finished".
std::string MissingSharesText(const std::vector<int>& missing, int count);
