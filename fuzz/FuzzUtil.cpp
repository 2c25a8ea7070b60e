/*
 * Gives the fuzz targets what they share: a sorted registry filled while static objects are
 * constructed, a scratch directory for input files, and a byte format that packs several files
 * into one input. Split cuts an input into parts, WriteScratch puts them on disk for the readers
 * to open, and Join packs seeds in the form Split undoes. The registry and the directory are built
 * on first use. Failing to make or write a scratch file aborts the process.
 */
#include "FuzzUtil.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/Debug.h"
#include "loaders/ByteReader.h"

namespace fuzz {

namespace {
// Local to the function so that the list exists before the first Registration uses it, whatever
// order static objects are built in.
std::vector<Target>& Registry() {
    static std::vector<Target> targets;
    return targets;
}

void RemoveScratch() {
    // With an error_code a failed removal is ignored instead of throwing out of the exit handler.
    std::error_code ec;
    std::filesystem::remove_all(ScratchDir(), ec);
}

void WriteAll(int fd, const uint8_t* data, size_t size, uint64_t offset) {
    while (size > 0) {
        ssize_t n = pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n <= 0) {
            abort();  // the scratch directory must be writable
        }
        // pwrite may take fewer bytes than asked, so the rest goes out in the next round.
        data += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
}

std::string WriteFileAt(const std::string& name, uint64_t offset, const uint8_t* data,
                        size_t size) {
    std::string path = ScratchDir() + "/" + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        abort();
    }
    WriteAll(fd, data, size, offset);
    // With no data nothing has been written yet, so this gives the file its length: offset 100 and
    // no bytes make 100 zero bytes.
    if (ftruncate(fd, static_cast<off_t>(offset + size)) != 0) {
        abort();
    }
    close(fd);
    return path;
}
}  // namespace

Registration::Registration(const char* name, RunFn run, SeedsFn seeds) {
    std::vector<Target>& targets = Registry();
    targets.push_back({name, run, seeds});
    // Sorting moves the elements, so a pointer from FindTarget holds only until the next
    // registration.
    std::sort(targets.begin(), targets.end(),
              [](const Target& a, const Target& b) { return std::string(a.name) < b.name; });
}

const std::vector<Target>& Targets() {
    return Registry();
}

const Target* FindTarget(const std::string& name) {
    for (const Target& t : Registry()) {
        if (name == t.name) {
            return &t;
        }
    }
    return nullptr;
}

const std::string& ScratchDir() {
    // Memory-backed when the system has it: every input is written to files.
    static const std::string dir = [] {
        std::error_code ec;
        std::string base =
            std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0
                ? "/dev/shm"
                : "/tmp";
        std::string pattern = base + "/varnel-fuzz-XXXXXX";
        char* made = mkdtemp(pattern.data());
        if (!made) {
            abort();
        }
        return std::string(made);
    }();
    // Registered after dir is built, so the handler runs before dir is destroyed and can still
    // read it.
    static const bool registered = (atexit(RemoveScratch), true);
    (void)registered;
    return dir;
}

std::string WriteScratch(const std::string& name, const uint8_t* data, size_t size) {
    return WriteFileAt(name, 0, data, size);
}

std::string WriteScratch(const std::string& name, const Bytes& bytes) {
    return WriteFileAt(name, 0, bytes.data(), bytes.size());
}

std::string WriteScratchAt(const std::string& name, uint64_t offset, const Bytes& bytes) {
    return WriteFileAt(name, offset, bytes.data(), bytes.size());
}

// With two parts, the bytes 3 0 a b c d e give "abc" and "de". A length beyond the input is cut to
// what is left, so any input splits without failing.
std::vector<Bytes> Split(const uint8_t* data, size_t size, size_t parts) {
    std::vector<Bytes> out(parts);
    size_t at = 0;
    for (size_t i = 0; i + 1 < parts; ++i) {
        size_t length = 0;
        if (at + 2 <= size) {
            length = data[at] | static_cast<size_t>(data[at + 1]) << 8;
            at += 2;
        } else {
            // A single byte left over cannot hold a length: it is dropped, and the parts that
            // follow are empty.
            at = size;
        }
        length = std::min(length, size - at);
        out[i].assign(data + at, data + at + length);
        at += length;
    }
    if (parts > 0) {
        out[parts - 1].assign(data + at, data + size);
    }
    return out;
}

Bytes Join(const std::vector<Bytes>& parts) {
    Bytes out;
    for (size_t i = 0; i < parts.size(); ++i) {
        const Bytes& p = parts[i];
        if (i + 1 < parts.size()) {
            // A 16-bit length holds at most 65535, so a longer part loses its tail here; the last
            // part has no such limit.
            size_t length = std::min<size_t>(p.size(), 0xFFFF);
            out.push_back(static_cast<uint8_t>(length & 0xFF));
            out.push_back(static_cast<uint8_t>(length >> 8));
            out.insert(out.end(), p.begin(), p.begin() + static_cast<std::ptrdiff_t>(length));
        } else {
            out.insert(out.end(), p.begin(), p.end());
        }
    }
    return out;
}

void QuietLog() {
    logToFile = false;
    pDebug.SetLoglevel(LEVEL_CRITICAL + 1);
}

std::vector<uint32_t> UsedEntries(const Bytes& index, size_t cap) {
    std::vector<uint32_t> used;
    ByteReader r(index.data(), index.size());
    // A partial entry at the end is ignored: 30 bytes hold two entries. The cap counts used
    // entries, not scanned ones.
    for (uint32_t i = 0; i < index.size() / 12 && used.size() < cap; ++i) {
        int32_t lookup = r.i32le();
        r.u32le();
        r.u32le();
        if (lookup != -1) {
            used.push_back(i);
        }
    }
    return used;
}

Bytes ReadBytes(const std::string& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    Bytes bytes;
    // A file that cannot be opened yields no characters, so the result is empty.
    std::istreambuf_iterator<char> it(in), end;
    for (; it != end && bytes.size() < limit; ++it) {
        bytes.push_back(static_cast<uint8_t>(*it));
    }
    return bytes;
}

}  // namespace fuzz
