/*
 * Keeps edits to a map's statics as a linked list of add and remove records, and merges them into
 * a block's file statics on request. GetNewStaticSize gives the size of the merged array and
 * ApplyPatch fills it; both rest on PlanBlock, so the list must not change between the two calls.
 * Save and Load move the list to and from a file through EncodePatch and DecodePatch, which must
 * agree field by field.
 */
#include "loaders/LocalMapPatches.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "base/Debug.h"
#include "base/LittleEndian.h"
#include "loaders/ByteReader.h"
#include "loaders/MulFile.h"

namespace {

constexpr size_t kHeaderSize = 56;
// Load multiplies by this size, so it has to equal what EncodePatch writes: 1 + 4 + 2 + 1 + 1 + 2
// + 2 + 2 = 15 bytes.
constexpr size_t kRecordSize = sizeof(StaticPatch);

bool InBlock(const StaticPatch& patch, unsigned int bx, unsigned int by) {
    return patch.blockx == bx && patch.blocky == by;
}

void EncodePatch(std::vector<uint8_t>& out, const StaticPatch& p) {
    out.push_back(p.kind);
    AppendLE32(out, p.objectid);
    AppendLE16(out, p.tileid);
    out.push_back(p.x);
    out.push_back(p.y);
    AppendLE16(out, p.blockx);
    AppendLE16(out, p.blocky);
    AppendLE16(out, static_cast<uint16_t>(p.z));
}

StaticPatch DecodePatch(ByteReader& in) {
    StaticPatch p;
    p.kind = in.u8();
    p.objectid = in.u32le();
    p.tileid = in.u16le();
    p.x = in.u8();
    p.y = in.u8();
    p.blockx = in.u16le();
    p.blocky = in.u16le();
    p.z = in.i16le();
    return p;
}

bool WriteWhole(const char* path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path, "wb");
    if (!file) {
        return false;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; its result counts
    // too, since buffered bytes may fail only then.
    return std::fclose(file) == 0 && written;
}

}  // namespace

int CheckHeaderID(const char* a, const char* b) {
    return std::memcmp(a, b, 4) == 0 ? 1 : 0;
}

LocalMapPatches::~LocalMapPatches() {
    Clear();
}

void LocalMapPatches::AddPatch(StaticPatch patch) {
    PatchNode* node = new (std::nothrow) PatchNode{patch, head};
    // When memory runs out the record is dropped, and the list and count stay as they were.
    if (!node) {
        VLOG("Out Of Memory in AddPatch::Add(struct StaticPatch)", LEVEL_CRITICAL);
        return;
    }
    head = node;
    ++count;
}

void LocalMapPatches::DelPatch(unsigned int bx, unsigned int by, unsigned int objectId) {
    // link points at the pointer that leads to the node, so removing the head needs no special
    // case. Only the first match, the newest, is deleted.
    for (PatchNode** link = &head; *link; link = &(*link)->next) {
        PatchNode* node = *link;
        if (InBlock(node->patch, bx, by) && node->patch.objectid == objectId) {
            *link = node->next;
            delete node;
            --count;
            return;
        }
    }
}

StaticPatch* LocalMapPatches::GetPatch(unsigned int bx, unsigned int by, unsigned int objectId) {
    for (PatchNode* node = head; node; node = node->next) {
        if (InBlock(node->patch, bx, by) && node->patch.objectid == objectId) {
            return &node->patch;
        }
    }
    return nullptr;
}

void LocalMapPatches::Clear() {
    while (head) {
        PatchNode* next = head->next;
        delete head;
        head = next;
    }
    count = 0;
}

// Ids are unique per block, not across the map. A block without records gets 0x10000001; one whose
// largest id is 0x10000005 gets 0x10000006.
unsigned int LocalMapPatches::GetNewID(int bx, int by) {
    unsigned int largest = 0x10000000;
    for (PatchNode* node = head; node; node = node->next) {
        if (InBlock(node->patch, static_cast<unsigned int>(bx), static_cast<unsigned int>(by)) &&
            node->patch.objectid > largest) {
            largest = node->patch.objectid;
        }
    }
    return largest + 1;
}

LocalMapPatches::BlockPlan LocalMapPatches::PlanBlock(unsigned int bx, unsigned int by,
                                                      unsigned int fileCount) const {
    BlockPlan plan;
    for (const PatchNode* node = head; node; node = node->next) {
        const StaticPatch& p = node->patch;
        if (!InBlock(p, bx, by)) {
            continue;
        }
        plan.changed = true;
        // For a removal, objectid is the index of a static within the block's file array. With
        // fileCount 5, removals of 2, 2 and 9 count once: the second 2 is a repeat and 9 is out of
        // range.
        if (p.kind == PATCH_KIND_ADD) {
            ++plan.additions;
        } else if (p.kind == PATCH_KIND_REMOVE && p.objectid < fileCount) {
            if (plan.removed.empty()) {
                plan.removed.assign(fileCount, false);
            }
            if (!plan.removed[p.objectid]) {
                plan.removed[p.objectid] = true;
                ++plan.removals;
            }
        }
    }
    return plan;
}

int LocalMapPatches::GetNewStaticSize(int fileStatics, unsigned int bx, unsigned int by,
                                      bool& changed) {
    unsigned int fileCount = fileStatics > 0 ? static_cast<unsigned int>(fileStatics) : 0;
    BlockPlan plan = PlanBlock(bx, by, fileCount);
    changed = plan.changed;
    // With 5 file statics, 2 additions and 1 removal the merged block holds 6.
    return fileStatics + plan.additions - plan.removals;
}

void LocalMapPatches::ApplyPatch(unsigned int bx, unsigned int by, unsigned int fileCount,
                                 unsigned int newCount, staticinfo* in, staticinfo* out) {
    if (!out) {
        return;
    }
    // Without a file array there is nothing to remove, so only additions are merged.
    BlockPlan plan = PlanBlock(bx, by, in ? fileCount : 0);
    // newCount bounds the writes even if a caller's arrays disagree with the plan.
    unsigned int next = 0;
    // Additions go in front, newest first; the surviving file statics follow in their file order.
    for (const PatchNode* node = head; node && next < newCount; node = node->next) {
        const StaticPatch& p = node->patch;
        if (!InBlock(p, bx, by) || p.kind != PATCH_KIND_ADD) {
            continue;
        }
        staticinfo added{};
        added.tileid = p.tileid;
        added.x = p.x;
        added.y = p.y;
        // Only the low byte of the 16-bit z is kept, read as signed: -5 is 0xFFFB, its low byte
        // 0xFB, and that is -5 again.
        added.z = static_cast<int8_t>(p.z & 0xFF);
        added.obj_id = p.objectid;
        out[next++] = added;
    }
    if (!in) {
        return;
    }
    for (unsigned int i = 0; i < fileCount && next < newCount; ++i) {
        // An empty removed vector means no removal applies, so it must be tested before indexing.
        if (plan.removed.empty() || !plan.removed[i]) {
            out[next++] = in[i];
        }
    }
}

int LocalMapPatches::Save(const char* path) {
    std::vector<uint8_t> bytes(FILEID_PATCHES, FILEID_PATCHES + 4);
    AppendLE32(bytes, static_cast<uint32_t>(count));
    AppendLE32(bytes, kHeaderSize);
    // Pads the 12 bytes written so far with zeros, so that the records start at the offset just
    // stored.
    bytes.resize(kHeaderSize, 0);
    for (const PatchNode* node = head; node; node = node->next) {
        EncodePatch(bytes, node->patch);
    }
    if (!WriteWhole(path, bytes)) {
        std::string message = "Unable to write patch file ";
        message += path;
        message += " in LocalMapPatches::Save(char *)";
        VLOG(message.c_str(), LEVEL_ERROR);
        return 0;
    }
    return 1;
}

int LocalMapPatches::Load(const char* path) {
    MulFile file(path);
    std::vector<uint8_t> header = file.ReadRecord(0, kHeaderSize);
    if (header.empty() ||
        !CheckHeaderID(reinterpret_cast<const char*>(header.data()), FILEID_PATCHES)) {
        VLOG("Unknown Header ID in LocalMapPatches::Load(char *)", LEVEL_WARNING);
        return 0;
    }
    ByteReader fields(header.data() + 4, 8);
    int32_t records = fields.i32le();
    int32_t offset = fields.i32le();
    if (records < 0) {
        records = 0;
    }
    // The whole record area must lie in the file: nothing is made up for a short file.
    std::vector<uint8_t> body;
    // The count is checked before it sizes a read, so a damaged header cannot ask for a huge
    // buffer. With no records the offset is not used at all.
    bool damaged = records > kMaxFileRecords;
    if (!damaged && records > 0) {
        body = file.ReadRecord(offset, static_cast<int64_t>(records) * kRecordSize);
        damaged = body.empty();
    }
    if (damaged) {
        std::string message = "Damaged patch file ";
        message += path;
        message += " in LocalMapPatches::Load(char *)";
        VLOG(message.c_str(), LEVEL_WARNING);
        return 0;
    }
    // The old records go only now, after every check has passed, which is why a failed load leaves
    // them untouched.
    Clear();
    ByteReader in(body.data(), body.size());
    for (int32_t i = 0; i < records; ++i) {
        AddPatch(DecodePatch(in));
    }
    return 1;
}
