#include "writer/TileDataWriter.h"

#include <algorithm>

#include "writer/ByteWriter.h"

namespace writer {

void TileDataWriter::SetStatic(uint32_t index, uint32_t flags, uint8_t height,
                               const std::string& name) {
    Entry e{};
    for (int i = 0; i < 4; ++i) {
        e[i] = static_cast<uint8_t>(flags >> (8 * i));
    }
    e[16] = height;
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 20), e.begin() + 17);
    statics[index] = e;
}

void TileDataWriter::SetStaticRaw(uint32_t index, const Entry& entry) {
    statics[index] = entry;
}

void TileDataWriter::Write(const std::string& path, uint32_t minStatics) const {
    uint32_t entries = minStatics;
    if (!statics.empty()) {
        entries = std::max(entries, statics.rbegin()->first + 1);
    }
    uint32_t groups = (entries + 31) / 32;
    SparseFile file(path);
    for (const auto& [index, entry] : statics) {
        file.WriteAt(StaticOffset(index), entry.data(), entry.size());
    }
    file.SetSize(428032ull + groups * 1188ull);
}

}  // namespace writer
