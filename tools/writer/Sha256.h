#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace writer {

// SHA-256 of a byte string, as 64 lower-case hex digits: image checksums for the tests
// and the benchmarks.
class Sha256 {
public:
    Sha256();
    void Update(const uint8_t* data, size_t length);
    std::string HexDigest();

private:
    void Block(const uint8_t* block);

    uint32_t state[8];
    uint8_t pending[64];
    size_t pendingLength = 0;
    uint64_t totalLength = 0;
};

std::string Sha256Hex(const std::vector<uint8_t>& data);

}  // namespace writer
