#pragma once

#include <cstdint>
#include <vector>

// Little-endian stores for the files we write (the image header, the static patch file).

// Stores v at `at`, lowest byte first.
inline void PutLE16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLE32(uint8_t* at, uint32_t v) {
    PutLE16(at, static_cast<uint16_t>(v));
    PutLE16(at + 2, static_cast<uint16_t>(v >> 16));
}

// Appends v to `out`, lowest byte first.
inline void AppendLE16(std::vector<uint8_t>& out, uint16_t v) {
    out.resize(out.size() + 2);
    PutLE16(&out[out.size() - 2], v);
}
inline void AppendLE32(std::vector<uint8_t>& out, uint32_t v) {
    out.resize(out.size() + 4);
    PutLE32(&out[out.size() - 4], v);
}
