/*
 * Turns a run of RGB rows into raw deflate data that can be joined with that of other pieces.
 * Compress resets the ISA-L stream, then for each chunk of rows filters them into one buffer, adds
 * them to the checksum and hands them to Deflate, which appends to the output. The stream and
 * buffers stay allocated between calls and are shared by these steps, so one object serves one
 * thread at a time.
 */
#include "output/PieceDeflate.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// Level 1 finds the matches within 32 KiB; level 2 wrote files 0.6 % smaller at the
// same speed on rendered terrain, level 3 twice as slow, level 0 15 % larger.
const int LEVEL = 1;
const uint32_t LEVEL_BYTES = ISAL_DEF_LVL1_DEFAULT;
const size_t FILTERED_BYTES = 256 * 1024;  // filtered rows streamed at a time
const uint8_t FILTER_UP = 2;

typedef uint8_t Bytes16 __attribute__((vector_size(16)));

}  // namespace

// Differences wrap modulo 256, as PNG filtering requires: 3 less 5 is stored as 254. With n = 35
// the vector loop handles 32 bytes and the last loop 3.
void FilterUp(const uint8_t* row, const uint8_t* above, size_t n, uint8_t* to) {
    to[0] = FILTER_UP;
    if (!above) {
        memcpy(to + 1, row, n);
        return;
    }
    size_t k = 0;
    for (; k + 16 <= n; k += 16) {
        Bytes16 a, b;
        // Copying through memcpy lets the rows start at any address, without 16-byte alignment.
        memcpy(&a, row + k, sizeof a);
        memcpy(&b, above + k, sizeof b);
        a -= b;
        memcpy(to + 1 + k, &a, sizeof a);
    }
    for (; k < n; ++k) {
        to[k + 1] = static_cast<uint8_t>(row[k] - above[k]);
    }
}

// These are defaulted here because unique_ptr needs the complete isal_zstream to delete it, and
// the header only declares that type.
PieceDeflater::PieceDeflater() = default;
PieceDeflater::~PieceDeflater() = default;
PieceDeflater::PieceDeflater(PieceDeflater&&) noexcept = default;
PieceDeflater& PieceDeflater::operator=(PieceDeflater&&) noexcept = default;

// Leaves `size` alone: the caller raises it after writing. Growth at least doubles the capacity,
// which keeps repeated appends cheap, but moves the bytes, so pointers taken earlier become
// invalid.
void PieceDeflater::Buffer::Reserve(size_t more) {
    if (size + more > capacity) {
        size_t grown = std::max(size + more, 2 * capacity);
        std::unique_ptr<uint8_t[]> larger(new uint8_t[grown]);
        if (size > 0) {
            memcpy(larger.get(), bytes.get(), size);
        }
        bytes = std::move(larger);
        capacity = grown;
    }
}

uint32_t PieceDeflater::Compress(const uint8_t* rows, size_t pitch, int count, const uint8_t* above,
                                 size_t rowBytes) {
    if (!stream) {
        stream.reset(new isal_zstream);
        levelBuffer.Reserve(LEVEL_BYTES);
    }
    // The init call resets the stream's settings, so the level, its buffer and the raw format must
    // be set after it, for every piece.
    isal_deflate_init(stream.get());
    stream->level = LEVEL;
    stream->level_buf = levelBuffer.bytes.get();
    stream->level_buf_size = LEVEL_BYTES;
    stream->gzip_flag = IGZIP_DEFLATE;
    // Rows of 3000 bytes give 262144 / 3001 = 87 rows a chunk; a row longer than the limit is
    // still taken whole.
    size_t perChunk = std::max<size_t>(1, FILTERED_BYTES / (rowBytes + 1));
    filtered.Reserve(perChunk * (rowBytes + 1));
    // Each piece starts its checksum afresh at 1, Adler-32's initial value, so that the pieces'
    // sums can be combined afterwards.
    uint32_t adler = 1;
    for (int first = 0; first < count;) {
        int rowsNow = static_cast<int>(std::min(perChunk, static_cast<size_t>(count - first)));
        for (int r = 0; r < rowsNow; ++r) {
            const uint8_t* row = rows + static_cast<size_t>(first + r) * pitch;
            const uint8_t* prior = first + r > 0 ? row - pitch : above;
            FilterUp(row, prior, rowBytes,
                     filtered.bytes.get() + static_cast<size_t>(r) * (rowBytes + 1));
        }
        size_t length = static_cast<size_t>(rowsNow) * (rowBytes + 1);
        adler = libdeflate_adler32(adler, filtered.bytes.get(), length);
        first += rowsNow;
        // `first` has already been advanced, so the comparison is true just for the chunk that
        // holds the last row.
        Deflate(filtered.bytes.get(), length, first == count);
    }
    return adler;
}

// The library returns when its input is used up or its output full: it is given room
// until the output is not full, which means everything was compressed (and flushed).
void PieceDeflater::Deflate(const uint8_t* data, size_t length, bool last) {
    stream->next_in = const_cast<uint8_t*>(data);
    stream->avail_in = static_cast<uint32_t>(length);
    stream->flush = last ? SYNC_FLUSH : NO_FLUSH;
    // Left at 0 even for the last chunk, so no final block is written and another piece can
    // follow.
    stream->end_of_stream = 0;
    do {
        out.Reserve(length / 2 + 4096);
        // The library counts room in 32 bits, hence the cap.
        size_t room = std::min<size_t>(out.capacity - out.size, UINT32_MAX);
        stream->next_out = out.bytes.get() + out.size;
        stream->avail_out = static_cast<uint32_t>(room);
        if (isal_deflate(stream.get()) != COMP_OK) {
            throw std::runtime_error("deflate failed");
        }
        out.size += room - stream->avail_out;
    } while (stream->avail_in > 0 || stream->avail_out == 0);
}
