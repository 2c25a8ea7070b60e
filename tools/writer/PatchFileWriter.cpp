/*
 * Packs static patches field by field, without padding, into the bytes of a local patch file.
 */
#include "writer/PatchFileWriter.h"

#include "writer/ByteWriter.h"

namespace writer {

std::vector<uint8_t> PatchRecordBytes(const StaticPatch& p) {
    ByteWriter w;
    w.u8(p.kind).u32(p.objectid).u16(p.tileid).u8(p.x).u8(p.y);
    w.u16(p.blockx).u16(p.blocky).i16(p.z);
    return w.bytes;
}

std::vector<uint8_t> PatchFile::Bytes() const {
    ByteWriter w;
    w.raw(id.data(), id.size());
    w.i32(count.value_or(static_cast<int32_t>(records.size())));
    w.i32(offset);
    // With a four-byte id the header comes to 4 + 4 + 4 + 44 = 56 bytes.
    w.zeros(44);
    w.zeros(gap);
    for (const StaticPatch& p : records) {
        w.raw(PatchRecordBytes(p));
    }
    return w.bytes;
}

}  // namespace writer
