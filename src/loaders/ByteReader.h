#pragma once

#include <cstddef>
#include <cstdint>

// Little-endian reader over a byte buffer. Reading past the end yields 0 and sets a
// sticky failure flag; it never reads outside the buffer.
class ByteReader {
public:
    ByteReader(const uint8_t* bytes, size_t length) : data(bytes), size(length) {}

    uint8_t u8() { return static_cast<uint8_t>(take(1)); }
    uint16_t u16le() { return static_cast<uint16_t>(take(2)); }
    uint32_t u32le() { return static_cast<uint32_t>(take(4)); }
    int8_t i8() { return static_cast<int8_t>(u8()); }
    int16_t i16le() { return static_cast<int16_t>(u16le()); }
    int32_t i32le() { return static_cast<int32_t>(u32le()); }

    // Moves to an absolute position; a position past the end fails.
    bool seek(size_t position) {
        if (position > size) {
            failed = true;
            pos = size;
            return false;
        }
        pos = position;
        return true;
    }
    bool skip(size_t count) { return count <= remaining() ? seek(pos + count) : seek(size + 1); }

    size_t position() const { return pos; }
    size_t remaining() const { return size - pos; }
    bool has(size_t count) const { return count <= remaining(); }
    // The next `count` bytes, which the caller checked with has(); moves past them.
    const uint8_t* take_bytes(size_t count) {
        const uint8_t* at = data + pos;
        pos += count;
        return at;
    }
    bool ok() const { return !failed; }

private:
    uint32_t take(size_t count) {
        if (!has(count)) {
            failed = true;
            pos = size;
            return 0;
        }
        uint32_t value = 0;
        for (size_t i = 0; i < count; ++i) {
            value |= static_cast<uint32_t>(data[pos + i]) << (8 * i);
        }
        pos += count;
        return value;
    }

    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool failed = false;
};
