/*
 * Assembles PNG files chunk by chunk in memory and writes them in bulk. Start queues the header
 * and opens one zlib stream, Rows compresses pieces in parallel and appends them in row order, and
 * Finish closes the stream with its combined checksum. WriteImage makes a whole file in one call,
 * without Start or Finish. Both ways use the same pending bytes and descriptor, so an object
 * handles one image at a time.
 */
#include "output/PngStream.h"

#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "output/OutputFile.h"
#include "output/Parallel.h"

namespace {

const int MIN_PIECE_ROWS = 16;
const size_t MAX_CHUNK = size_t(1) << 30;  // chunks hold less than 2 GiB
const size_t WRITE_AT = size_t(1) << 20;   // pending bytes that are worth a write

void PutBigEndian(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 24);
    at[1] = static_cast<uint8_t>(v >> 16);
    at[2] = static_cast<uint8_t>(v >> 8);
    at[3] = static_cast<uint8_t>(v);
}

}  // namespace

bool PngStream::Start(int file, int w, int h, int threadCount) {
    threads = std::max(1, threadCount);
    if (!Begin(file, w, h)) {
        return false;
    }
    const uint8_t zlibHeader[2] = {0x78, 0x01};  // deflate, 32 KiB window, fastest
    AddChunk("IDAT", zlibHeader, sizeof zlibHeader);
    return true;
}

// Resets what an earlier image left, so the object can be reused. Nothing reaches the descriptor
// yet: the signature and header wait in `pending`.
bool PngStream::Begin(int file, int w, int h) {
    fd = file;
    width = w;
    height = h;
    rowsDone = 0;
    adler = 1;  // Adler-32 of nothing
    lastRow.clear();
    pending.clear();
    if (w <= 0 || h <= 0) {
        return false;
    }
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    pending.assign(signature, signature + sizeof signature);
    uint8_t ihdr[13] = {};
    PutBigEndian(ihdr, static_cast<uint32_t>(w));
    PutBigEndian(ihdr + 4, static_cast<uint32_t>(h));
    ihdr[8] = 8;  // bits per channel
    ihdr[9] = 2;  // RGB; compression, filter method and interlace 0
    AddChunk("IHDR", ihdr, sizeof ihdr);
    return true;
}

// Runs on several threads at once, so it changes nothing but its own piece. Failures become a flag
// because an exception that leaves a std::thread ends the program.
void PngStream::Compress(Piece& piece, size_t pitch) {
    piece.deflater.Clear();
    try {
        piece.adler = piece.deflater.Compress(piece.rows, pitch, piece.count, piece.above,
                                              3 * static_cast<size_t>(width));
        piece.ok = true;
    } catch (const std::exception&) {
        piece.ok = false;
    }
}

bool PngStream::Rows(const uint8_t* rgb, size_t pitch, int count) {
    // Rows beyond the image's height are ignored, and a call with none left to take succeeds.
    count = std::min(count, height - rowsDone);
    if (count <= 0) {
        return true;
    }
    // Each piece gets at least 16 rows unless the group is smaller: 40 rows on 8 threads make 40 /
    // 16 = 2 pieces, and 10 rows make one.
    int parts = std::max(1, std::min(threads, count / MIN_PIECE_ROWS));
    // The vector never shrinks, so the deflaters keep their buffers from group to group.
    pieces.resize(std::max(pieces.size(), static_cast<size_t>(parts)));
    for (int p = 0; p < parts; ++p) {
        // Integer division spreads the remainder: 50 rows in 3 parts start at 0, 16 and 33, with
        // 16, 17 and 17 rows.
        int first = count * p / parts;
        Piece& piece = pieces[static_cast<size_t>(p)];
        piece.rows = rgb + static_cast<size_t>(first) * pitch;
        piece.count = count * (p + 1) / parts - first;
        // Filtering needs the unfiltered row above, so later pieces read it straight from `rgb`
        // without waiting for one another. The first piece uses the copy from the previous group,
        // which is empty only at the top of the image.
        piece.above = first > 0 ? piece.rows - pitch : (lastRow.empty() ? nullptr : lastRow.data());
    }
    // Returns after all pieces are done, so the loop below can read them without locking.
    RunInParallel(parts, [this, pitch](int p) { Compress(pieces[static_cast<size_t>(p)], pitch); });
    bool ok = true;
    size_t rowBytes = 3 * static_cast<size_t>(width);
    for (int p = 0; p < parts && ok; ++p) {
        const Piece& piece = pieces[static_cast<size_t>(p)];
        ok = piece.ok;
        const uint8_t* data = piece.deflater.Data();
        for (size_t at = 0; ok && at < piece.deflater.Size(); at += MAX_CHUNK) {
            AddChunk("IDAT", data + at, std::min(MAX_CHUNK, piece.deflater.Size() - at));
        }
        // Combining needs the length of what the second checksum covers: the filtered bytes, with
        // one filter byte a row, not the compressed size.
        size_t pieceBytes = (rowBytes + 1) * static_cast<size_t>(piece.count);
        adler = static_cast<uint32_t>(
            adler32_combine(adler, piece.adler, static_cast<z_off_t>(pieceBytes)));
        // Less than 1 MiB stays pending for a later group or for Finish.
        ok = ok && (pending.size() < WRITE_AT || Write());
    }
    // Copied because the next group's first row is filtered against it, when the caller's buffer
    // may hold other rows.
    const uint8_t* last = rgb + static_cast<size_t>(count - 1) * pitch;
    lastRow.assign(last, last + rowBytes);
    rowsDone += count;
    return ok;
}

bool PngStream::Finish() {
    if (rowsDone != height) {
        return false;
    }
    // An empty final block with fixed codes ends the deflate stream; then its checksum.
    uint8_t end[6] = {0x03, 0x00};
    PutBigEndian(end + 2, adler);
    AddChunk("IDAT", end, sizeof end);
    AddChunk("IEND", nullptr, 0);
    return Write();
}

// A chunk is length, type, data and CRC, 12 bytes more than its data: the 13-byte IHDR takes 25.
// The length counts the data alone, while the CRC covers type and data. `data` must not point into
// `pending`, which the resize may move.
void PngStream::AddChunk(const char type[4], const uint8_t* data, size_t length) {
    if (length == 0 && memcmp(type, "IDAT", 4) == 0) {
        return;
    }
    size_t at = pending.size();
    pending.resize(at + 12 + length);
    uint8_t* chunk = pending.data() + at;
    PutBigEndian(chunk, static_cast<uint32_t>(length));
    memcpy(chunk + 4, type, 4);
    if (length > 0) {
        memcpy(chunk + 8, data, length);
    }
    PutBigEndian(chunk + 8 + length, libdeflate_crc32(0, chunk + 4, 4 + length));
}

bool PngStream::WriteImage(int file, const uint8_t* rgb, size_t pitch, int w, int h) {
    if (!compressor) {
        compressor = {libdeflate_alloc_compressor(1), libdeflate_free_compressor};
    }
    // Begin is used rather than Start because libdeflate_zlib_compress writes the zlib header and
    // checksum itself.
    if (!compressor || !Begin(file, w, h)) {
        return false;
    }
    size_t rowBytes = 3 * static_cast<size_t>(w);
    size_t size = 0;
    try {
        filtered.resize((rowBytes + 1) * static_cast<size_t>(h));
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = rgb + static_cast<size_t>(y) * pitch;
            FilterUp(row, y > 0 ? row - pitch : nullptr, rowBytes,
                     filtered.data() + (rowBytes + 1) * static_cast<size_t>(y));
        }
        // The bound is the largest size the result can have, so the output fits; a size of 0 would
        // signal failure, and then nothing is written.
        deflated.resize(libdeflate_zlib_compress_bound(compressor.get(), filtered.size()));
        size = libdeflate_zlib_compress(compressor.get(), filtered.data(), filtered.size(),
                                        deflated.data(), deflated.size());
        AddChunk("IDAT", deflated.data(), size);
        AddChunk("IEND", nullptr, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    rowsDone = h;
    return size > 0 && Write();
}

bool PngStream::Write() {
    // The pending bytes are dropped only once they have all been written.
    if (!WriteAll(fd, pending.data(), pending.size())) {
        return false;
    }
    pending.clear();
    return true;
}
