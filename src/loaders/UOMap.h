#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

#include "base/FacetGeometry.h"
#include "base/Limits.h"
#include "loaders/ContainerPath.h"
#include "loaders/MapDiffs.h"
#include "loaders/MapTypes.h"
#include "loaders/MulFile.h"
#include "loaders/UOMapPatches.h"

class MapContainer;

// Abstract source of world data, addressed by block coordinates.
class MapLoader {
public:
    virtual ~MapLoader() = default;

    // Fills out with the 64 cells of block (bx, by); blocks outside the map are all zero.
    virtual void LoadMapBlock(int bx, int by, MulBlock* out) = 0;
    // A new array (release with delete[]) of the block's statics, patches merged, its length
    // in count; null when the block is outside the map or has no statics (count untouched).
    virtual staticinfo* LoadStatics(int bx, int by, int& count) = 0;
    // Adds a static at world cell (x, y) through the patch store; its object id, or 0.
    virtual unsigned int AddObject(unsigned int x, unsigned int y, int z, unsigned int tile) = 0;
    // Removes a static of block (bx, by) through the patch store; returns 0.
    virtual int DelObject(unsigned int bx, unsigned int by, unsigned int objectId) = 0;
    // The patch store's file; 0 without a store.
    virtual int Save(const char* path) = 0;
    virtual int Load(const char* path) = 0;
};

// Map source over mapN.mul (196-byte block records), staticsN.mul (7-byte statics) and
// staidxN.mul (12-byte index entries). Blocks are numbered column by column:
// bx * height + by. Nothing is cached; every request reads the files anew.
class UOMapLoader : public MapLoader {
public:
    // Map number 2 is 288 x 200 blocks, any other 768 x 512.
    UOMapLoader(const char* mapPath, const char* staticsPath, const char* indexPath, int mapNumber);
    // The size of `facet` for as many blocks as the map file holds (FacetGeometryFor).
    UOMapLoader(const char* mapPath, const char* staticsPath, const char* indexPath, Facet facet);
    // The blocks from a map container in place of the map file (see MapContainer), the size
    // of `facet` for as many blocks as its entries hold. When the container cannot be read,
    // the map is missing as above, named by map.classic.
    UOMapLoader(const ContainerPath& map, const char* staticsPath, const char* indexPath,
                Facet facet);
    ~UOMapLoader() override;
    UOMapLoader(const UOMapLoader&) = delete;
    UOMapLoader& operator=(const UOMapLoader&) = delete;

    void LoadMapBlock(int bx, int by, MulBlock* out) override;
    staticinfo* LoadStatics(int bx, int by, int& count) override;
    unsigned int AddObject(unsigned int x, unsigned int y, int z, unsigned int tile) override;
    int DelObject(unsigned int bx, unsigned int by, unsigned int objectId) override;
    int Save(const char* path) override;
    int Load(const char* path) override;

    // Lays the facet's diff files over the map and statics (see MapDiffs): the blocks they
    // patch are read from them, and local static patches merge over the result. Does
    // nothing when the map files did not open.
    void OpenDiffs(const MapDiffPaths& paths);
    // The diff files laid over the map; null without OpenDiffs.
    const MapDiffs* Diffs() const { return diffs.get(); }

    // Attaches a patch store (taking ownership; any earlier one is destroyed). Null detaches.
    void SetPatches(UOMapPatches* store);

    // Map size in blocks; 0 x 0 when the files did not all open.
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    // The first of the three files that could not be opened; empty when all opened.
    const std::string& GetMissingFile() const { return missingFile; }
    // Blocks the map holds from block 0 on: the whole block records of the map file, or
    // the blocks the container's entries hold without a gap.
    uint64_t GetHeldBlocks() const;

    // Blocks claiming more statics than this are treated as damaged.
    static constexpr uint32_t kMaxStaticsPerBlock = limits::kStaticsPerBlock;

private:
    // Opens the three files (or the statics files alone); false (reported, the first
    // missing one kept) if one fails.
    bool OpenFiles(const char* mapPath, const char* staticsPath, const char* indexPath);
    bool OpenStatics(const char* staticsPath, const char* indexPath);
    bool InMap(int bx, int by) const;
    uint32_t BlockNumber(int bx, int by) const;
    // Where a block's statics lie: in the statics diff file when it patches the block, else
    // in the statics file.
    struct StaticsSource {
        MulFile* file = nullptr;
        uint64_t lookup = 0;
        uint32_t count = 0;
    };
    // Where a block's statics lie in the files; false when the block has none.
    bool FileStatics(int bx, int by, StaticsSource& source);
    bool IndexedStatics(int bx, int by, StaticsSource& source);
    staticinfo* ReadFileStatics(const StaticsSource& source);
    staticinfo* MergePatches(int bx, int by, staticinfo* fileStatics, int& count);
    // Logs that block (bx, by)'s statics are damaged, once per block whatever the threads.
    void WarnDamagedBlock(int bx, int by, const char* what);

    MulFile mapFile;
    std::unique_ptr<MapContainer> container;  // in place of mapFile when set
    MulFile staticsFile;
    MulFile indexFile;
    std::unique_ptr<MapDiffs> diffs;  // over the map and statics when set
    int width = 0;
    int height = 0;
    UOMapPatches* patches = nullptr;
    std::string missingFile;
    std::mutex warnedLock;
    std::unordered_set<uint32_t> warnedBlocks;  // block numbers warned about
};

extern MapLoader* pMapLoader;
