/*
 * Learns the file's size at Open and maps the whole file when the system allows it. Reads take
 * their bytes from the mapping, or by position from the descriptor when there is none, and all of
 * them are held to the size found at Open. Close ends the mapping, so pointers from Mapped, and
 * those View takes from it, end there too.
 */
#include "loaders/MulFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

MulFile::~MulFile() {
    Close();
}

bool MulFile::Open(const std::string& name) {
    Close();
    path = name;
    file = fopen(name.c_str(), "rb");
    openError = file ? 0 : errno;
    if (!file) {
        return false;
    }
    // When the seek or ftello fails, size stays at the 0 that Close left: the file is open but
    // reads as empty.
    if (fseeko(file, 0, SEEK_END) == 0) {
        off_t end = ftello(file);
        size = end > 0 ? static_cast<uint64_t>(end) : 0;
    }
    // Mapped, a read is a copy instead of a system call; reads fall back to the stream.
    if (size > 0 && size <= SIZE_MAX) {
        void* m = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fileno(file), 0);
        mapped = m == MAP_FAILED ? nullptr : static_cast<const uint8_t*>(m);
    }
    return true;
}

void MulFile::Close() {
    if (mapped) {
        // munmap needs the mapped length, so size is reset only after this.
        munmap(const_cast<uint8_t*>(mapped), static_cast<size_t>(size));
        mapped = nullptr;
    }
    if (file) {
        fclose(file);
    }
    file = nullptr;
    size = 0;
}

bool MulFile::Contains(int64_t offset, int64_t length) const {
    if (!file || offset < 0 || length < 0) {
        return false;
    }
    uint64_t off = static_cast<uint64_t>(offset);
    uint64_t len = static_cast<uint64_t>(length);
    // Subtracting avoids a sum that could wrap. With size 100, offset 90 takes length 10 but not
    // 11; offset 100 takes only length 0.
    return off <= size && len <= size - off;
}

size_t MulFile::ReadAt(uint64_t offset, void* dst, size_t length) {
    size_t got = CopyOut(offset, dst, length);
    // Only the bytes the file did not give are cleared: the rest were just written.
    if (got < length) {
        memset(static_cast<uint8_t*>(dst) + got, 0, length - got);
    }
    return got;
}

size_t MulFile::CopyOut(uint64_t offset, void* dst, size_t length) {
    if (length == 0 || !file || offset >= size) {
        return 0;
    }
    uint64_t available = size - offset;
    // With size 100, offset 96 and length 12, want is 4 and ReadAt clears the other 8 bytes.
    size_t want = available < length ? static_cast<size_t>(available) : length;
    if (mapped) {
        memcpy(dst, mapped + offset, want);
        return want;
    }
    // Positioned reads: one system call each, no stream position to spoil.
    size_t got = 0;
    while (got < want) {
        ssize_t n = pread(fileno(file), static_cast<uint8_t*>(dst) + got, want - got,
                          static_cast<off_t>(offset + got));
        // An error or an early end of file stops the loop; the bytes already read still count.
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    return got;
}

std::vector<uint8_t> MulFile::ReadRecord(int64_t offset, int64_t length) {
    std::vector<uint8_t> data;
    if (!Contains(offset, length) || length == 0) {
        return data;
    }
    data.resize(static_cast<size_t>(length));
    // A short read gives an empty record, not one padded with zeros.
    if (ReadAt(static_cast<uint64_t>(offset), data.data(), data.size()) != data.size()) {
        data.clear();
    }
    return data;
}

const uint8_t* MulFile::Mapped(uint64_t offset, size_t length) const {
    return mapped && offset <= size && length <= size - offset ? mapped + offset : nullptr;
}

const uint8_t* MulFile::View(uint64_t offset, size_t length, std::vector<uint8_t>& spare) {
    if (const uint8_t* in = Mapped(offset, length)) {
        return in;
    }
    spare.resize(length);
    // This pointer holds only until `spare` is resized or destroyed.
    ReadAt(offset, spare.data(), length);
    return spare.data();
}
