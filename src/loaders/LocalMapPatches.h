#pragma once

#include <cstdint>
#include <vector>

#include "base/Limits.h"
#include "loaders/UOMapPatches.h"

// Header ID of the patch file (four bytes, no terminator counted).
constexpr char FILEID_PATCHES[] = "CP#1";

// 1 if the first four bytes of a and b are equal, else 0.
int CheckHeaderID(const char* a, const char* b);

// Local static patches kept in memory, newest record first, and saved to a patch file:
// a 56-byte header ("CP#1", record count, offset of the first record, 44 reserved bytes)
// followed by the 15-byte records.
class LocalMapPatches : public UOMapPatches {
public:
    // Counts above this mark a patch file as damaged.
    static constexpr int32_t kMaxFileRecords = limits::kPatchRecords;

    LocalMapPatches() = default;
    ~LocalMapPatches() override;
    LocalMapPatches(const LocalMapPatches&) = delete;
    LocalMapPatches& operator=(const LocalMapPatches&) = delete;

    void AddPatch(StaticPatch patch) override;
    void DelPatch(unsigned int bx, unsigned int by, unsigned int objectId) override;
    unsigned int GetNewID(int bx, int by) override;
    int GetNewStaticSize(int count, unsigned int bx, unsigned int by, bool& changed) override;
    void ApplyPatch(unsigned int bx, unsigned int by, unsigned int fileCount, unsigned int newCount,
                    staticinfo* in, staticinfo* out) override;
    // 1 when the whole file was written; 0 (and an error in the log) otherwise.
    int Save(const char* path) override;
    // Replaces the records with those of the file, each put at the head (so the order of
    // a saved list comes back reversed). 0, records kept, for a missing, foreign or
    // damaged file.
    int Load(const char* path) override;

    StaticPatch* GetPatch(unsigned int bx, unsigned int by, unsigned int objectId);
    void Clear();
    int GetCount() const { return count; }

private:
    struct PatchNode {
        StaticPatch patch;
        PatchNode* next;
    };

    // What a block's records do to its file statics. Records that do not fit the block
    // (a removal beyond the file statics or of one already removed, an unknown kind) are
    // left out, so that the size and the merge always agree.
    struct BlockPlan {
        std::vector<bool> removed;
        int removals = 0;
        int additions = 0;
        bool changed = false;
    };
    BlockPlan PlanBlock(unsigned int bx, unsigned int by, unsigned int fileCount) const;

    PatchNode* head = nullptr;
    int count = 0;
};
