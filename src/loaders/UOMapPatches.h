#pragma once

#include <cstdint>

#include "loaders/MapTypes.h"

enum { PATCH_KIND_REMOVE = 1, PATCH_KIND_ADD = 2 };

// One local change to a block's statics; 15 bytes, laid out exactly as in the patch file.
#pragma pack(push, 1)
struct StaticPatch {
    uint8_t kind;       // 1 removal of a file static, 2 addition
    uint32_t objectid;  // removal: index among the block's file statics; addition: GetNewID
    uint16_t tileid;
    uint8_t x;  // cell within the block
    uint8_t y;
    uint16_t blockx;
    uint16_t blocky;
    int16_t z;
};
#pragma pack(pop)
static_assert(sizeof(StaticPatch) == 15, "patch records are 15 bytes");

// The store of local static patches that the map source merges into every statics read.
class UOMapPatches {
public:
    virtual ~UOMapPatches() = default;
    virtual void AddPatch(StaticPatch patch) = 0;
    virtual void DelPatch(unsigned int bx, unsigned int by, unsigned int objectId) = 0;
    virtual unsigned int GetNewID(int bx, int by) = 0;
    virtual int GetNewStaticSize(int count, unsigned int bx, unsigned int by, bool& changed) = 0;
    virtual void ApplyPatch(unsigned int bx, unsigned int by, unsigned int fileCount,
                            unsigned int newCount, staticinfo* in, staticinfo* out) = 0;
    // The store's own file operations, reached through the map source.
    virtual int Save(const char* path) = 0;
    virtual int Load(const char* path) = 0;
};
