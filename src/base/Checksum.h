#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// 64-bit checksums (XXH3) of byte strings: the identity of client files and map blocks in a
// web map's manifest. Not a protection against deliberate collisions, only against chance.
uint64_t Checksum64(const void* data, size_t size);

// The checksum of bytes fed in pieces; equal to Checksum64 of the pieces joined.
class ChecksumStream {
public:
    ChecksumStream();
    ~ChecksumStream();
    ChecksumStream(const ChecksumStream&) = delete;
    ChecksumStream& operator=(const ChecksumStream&) = delete;

    void Add(const void* data, size_t size);
    uint64_t Value() const;

private:
    struct State;
    std::unique_ptr<State> state;
};
