/*
 * Provides the file output under the record writers. SparseFile wraps a file descriptor and turns
 * failed system calls into exceptions, and WriteFile uses it for whole files. IndexedFileWriter
 * collects records in one memory buffer with an entry per id, then writes buffer and index as two
 * files.
 */
#include "writer/ByteWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace writer {

namespace {
// Reads errno, so call it directly after the failing system call.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " " + path + ": " + strerror(errno));
}
}  // namespace

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    SparseFile f(path);
    f.WriteAt(0, bytes);
    f.SetSize(bytes.size());
}

SparseFile::SparseFile(const std::string& p) : path(p) {
    // O_TRUNC drops the content of an existing file, so ranges not written later cannot show old
    // bytes.
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        Fail("cannot create", path);
    }
}

SparseFile::~SparseFile() {
    close(fd);
}

void SparseFile::WriteAt(uint64_t offset, const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        // pwrite may accept fewer bytes than asked, hence the loop. It takes its own offset, so
        // pieces can be written in any order.
        ssize_t w = pwrite(fd, p, n, static_cast<off_t>(offset));
        if (w <= 0) {
            Fail("cannot write", path);
        }
        p += w;
        n -= static_cast<size_t>(w);
        offset += static_cast<uint64_t>(w);
    }
}

void SparseFile::SetSize(uint64_t size) {
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        Fail("cannot size", path);
    }
}

void IndexedFileWriter::Add(uint32_t id, const std::vector<uint8_t>& record, int32_t extra) {
    if (entries.size() <= id) {
        entries.resize(id + 1);
    }
    // The record starts at the current end of the data. Adding an id again redirects its entry to
    // the new record, while the earlier bytes stay in the data file.
    entries[id] =
        Entry{static_cast<int32_t>(data.size()), static_cast<int32_t>(record.size()), extra};
    data.insert(data.end(), record.begin(), record.end());
}

void IndexedFileWriter::SetRawEntry(uint32_t id, int32_t lookup, int32_t length, int32_t extra) {
    if (entries.size() <= id) {
        entries.resize(id + 1);
    }
    entries[id] = Entry{lookup, length, extra};
}

void IndexedFileWriter::Write(const std::string& dataPath, const std::string& indexPath,
                              uint32_t minEntries) const {
    ByteWriter index;
    size_t count = entries.size() > minEntries ? entries.size() : minEntries;
    for (size_t i = 0; i < count; ++i) {
        Entry e = i < entries.size() ? entries[i] : Entry{};
        index.i32(e.lookup).i32(e.length).i32(e.extra);
    }
    WriteFile(dataPath, data);
    WriteFile(indexPath, index.bytes);
}

void IndexedFileWriter::ForEachRecord(const RecordVisitor& visit) const {
    for (size_t id = 0; id < entries.size(); ++id) {
        const Entry& e = entries[id];
        // Skips empty entries and raw ones pointing outside the data. The sign tests come first
        // because a negative value would turn huge when cast to size_t. Zero-length records are
        // still visited.
        if (e.lookup < 0 || e.length < 0 ||
            static_cast<size_t>(e.lookup) + static_cast<size_t>(e.length) > data.size()) {
            continue;
        }
        auto first = data.begin() + e.lookup;
        visit(static_cast<uint32_t>(id), std::vector<uint8_t>(first, first + e.length), e.extra);
    }
}

}  // namespace writer
