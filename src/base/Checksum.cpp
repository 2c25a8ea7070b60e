/*
 * Computes 64-bit XXH3 checksums, either in one call or from a stream fed piece by piece.
 */
#include "base/Checksum.h"

#include <xxhash.h>

#include <new>

struct ChecksumStream::State {
    XXH3_state_t* xxh = nullptr;
};

uint64_t Checksum64(const void* data, size_t size) {
    return XXH3_64bits(data, size);
}

ChecksumStream::ChecksumStream() : state(new State) {
    state->xxh = XXH3_createState();
    if (!state->xxh) {
        throw std::bad_alloc();
    }
    XXH3_64bits_reset(state->xxh);
}

ChecksumStream::~ChecksumStream() {
    XXH3_freeState(state->xxh);
}

void ChecksumStream::Add(const void* data, size_t size) {
    XXH3_64bits_update(state->xxh, data, size);
}

uint64_t ChecksumStream::Value() const {
    // Taking the digest leaves the state unchanged, so more bytes may be added and the value asked
    // for again.
    return XXH3_64bits_digest(state->xxh);
}
