/*
 * Packs named payloads into a container: a header, then tables of entry fields, each table
 * followed by the data of its entries. Add and AddRaw only queue entries in memory; Write does the
 * file work in two passes. The first fixes the position of every table and payload and lets tweaks
 * alter the recorded fields. The second writes it all, as the header and each table hold positions
 * of things further on.
 */
#include "writer/UopWriter.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "loaders/UopFile.h"
#include "writer/ByteWriter.h"

namespace writer {

namespace {
const uint64_t kHeaderSize = UopFile::kHeaderSize;
const uint64_t kTableHeaderSize = UopFile::kTableHeaderSize;
const uint64_t kEntrySize = UopFile::kEntrySize;
const size_t kChunk = 4096;

void U64(ByteWriter& w, uint64_t v) {
    // Low half first, to keep the whole value little-endian.
    w.u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32));
}

// Writes data at offset, leaving chunks of zeros as holes.
void WriteSparse(SparseFile& file, uint64_t offset, const std::vector<uint8_t>& data) {
    for (size_t at = 0; at < data.size(); at += kChunk) {
        size_t n = std::min(kChunk, data.size() - at);
        const uint8_t* chunk = data.data() + at;
        // A skipped chunk still counts towards the file's length, which the SetSize at the end of
        // Write secures.
        if (std::any_of(chunk, chunk + n, [](uint8_t b) { return b != 0; })) {
            file.WriteAt(offset + at, chunk, n);
        }
    }
}
}  // namespace

std::vector<uint8_t> ZlibCompress(const std::vector<uint8_t>& data) {
    // An upper limit for the compressed size; compress2 replaces it with the real one, to which
    // the buffer is then cut.
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(length);
    if (compress2(out.data(), &length, data.data(), static_cast<uLong>(data.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK) {
        throw std::runtime_error("zlib could not compress an entry");
    }
    out.resize(length);
    return out;
}

UopWriter::UopWriter(uint32_t tableCapacity, uint32_t fileVersion)
    : capacity(tableCapacity), version(fileVersion) {}

size_t UopWriter::Add(const std::string& name, const std::vector<uint8_t>& payload, bool compress) {
    // The size before compression, recorded in both cases beside the size of the stored bytes.
    int32_t size = static_cast<int32_t>(payload.size());
    return compress ? AddRaw(name, ZlibCompress(payload), UopFile::kFlagZlib, size)
                    : AddRaw(name, payload, UopFile::kFlagStored, size);
}

size_t UopWriter::AddRaw(const std::string& name, const std::vector<uint8_t>& data, uint16_t flag,
                         int32_t size) {
    entries.push_back(Entry{name, data, flag, size, nullptr});
    return entries.size() - 1;
}

void UopWriter::SetTweak(size_t entry, Tweak tweak) {
    // An index that no Add has returned makes at() throw std::out_of_range.
    entries.at(entry).tweak = std::move(tweak);
}

size_t UopWriter::TableCount() const {
    if (entries.empty()) {
        return 0;
    }
    if (capacity == 0) {
        throw std::invalid_argument("a container with entries needs tables of capacity 1 or more");
    }
    // Rounds up: 5 entries with a capacity of 2 give (5 + 2 - 1) / 2 = 3 tables.
    return (entries.size() + capacity - 1) / capacity;
}

void UopWriter::Write(const std::string& path) const {
    size_t tables = TableCount();
    std::vector<uint64_t> tableAt(tables);
    std::vector<TableEntry> fields(entries.size());
    std::vector<uint64_t> dataAt(entries.size());  // where the data really goes
    uint64_t at = kHeaderSize;
    for (size_t t = 0; t < tables; ++t) {
        tableAt[t] = at;
        // Room for a full table is reserved even when the last one is partly used; the zeros added
        // in the second pass fill it.
        at += kTableHeaderSize + capacity * kEntrySize;
        for (size_t i = t * capacity; i < std::min(entries.size(), (t + 1) * capacity); ++i) {
            const Entry& e = entries[i];
            TableEntry& f = fields[i];
            // The true place is kept apart from f.offset, so a tweak can change what the table
            // claims without moving the data. The recorded offset is that of the entry's header,
            // headerLength bytes earlier.
            dataAt[i] = at + headerLength;
            f.offset = static_cast<int64_t>(at);
            f.headerLength = static_cast<int32_t>(headerLength);
            f.storedSize = static_cast<int32_t>(e.data.size());
            f.size = e.size;
            f.hash = UopHash(e.name);
            // Taken over the bytes as stored, after any compression; the inner call gives the
            // checksum's starting value.
            f.adler = static_cast<uint32_t>(
                adler32(adler32(0, nullptr, 0), e.data.data(), static_cast<uInt>(e.data.size())));
            f.flag = e.flag;
            if (e.tweak) {
                // Runs once the fields are filled in, so the tweak sees the regular values and has
                // the last word.
                e.tweak(f);
            }
            // Advances by the real data size, not by f.storedSize, which a tweak may have changed.
            at += headerLength + e.data.size();
        }
    }

    SparseFile file(path);
    ByteWriter header;
    header.u32(UopFile::kMagic).u32(version).u32(UopFile::kSignature);
    U64(header, tables > 0 ? tableAt[0] : 0);
    header.u32(capacity).u32(static_cast<uint32_t>(entries.size())).zeros(12);
    file.WriteAt(0, header.bytes);
    for (size_t t = 0; t < tables; ++t) {
        size_t first = t * capacity;
        size_t count = std::min<size_t>(capacity, entries.size() - first);
        // Each table points to the next. The last one holds 0, or the position of table loopTo
        // when that is not negative, which makes the chain a loop; at() throws if there is no such
        // table.
        uint64_t next = t + 1 < tables ? tableAt[t + 1] : loopTo >= 0 ? tableAt.at(loopTo) : 0;
        ByteWriter table;
        table.i32(static_cast<int32_t>(count));
        U64(table, next);
        for (size_t i = first; i < first + count; ++i) {
            const TableEntry& f = fields[i];
            U64(table, static_cast<uint64_t>(f.offset));
            table.i32(f.headerLength).i32(f.storedSize).i32(f.size);
            U64(table, f.hash);
            table.u32(f.adler).u16(f.flag);
        }
        table.zeros((capacity - count) * kEntrySize);
        file.WriteAt(tableAt[t], table.bytes);
        for (size_t i = first; i < first + count; ++i) {
            // Entry headers are zeros: holes before the data.
            WriteSparse(file, dataAt[i], entries[i].data);
        }
    }
    // Covers data that ends in zero chunks, which were not written.
    file.SetSize(at);
}

}  // namespace writer
