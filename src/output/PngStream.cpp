#include "output/PngStream.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "output/Parallel.h"

namespace {

const int COMPRESSION_LEVEL = 1;
const int MIN_PIECE_ROWS = 16;
const uint8_t FILTER_UP = 2;
const size_t MAX_SLICE = size_t(1) << 30;  // zlib counts in 32 bits; chunks hold less than 2 GiB

void PutBigEndian(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 24);
    at[1] = static_cast<uint8_t>(v >> 16);
    at[2] = static_cast<uint8_t>(v >> 8);
    at[3] = static_cast<uint8_t>(v);
}

bool WriteAll(int fd, const uint8_t* data, size_t length) {
    while (length > 0) {
        ssize_t written = write(fd, data, length);
        if (written <= 0) {
            return false;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// Deflates `length` bytes into `out`, ending on a byte boundary without ending the stream.
bool Deflate(z_stream& z, const uint8_t* data, size_t length, std::vector<uint8_t>& out) {
    for (size_t at = 0; at < length || at == 0; at += MAX_SLICE) {
        size_t slice = std::min(MAX_SLICE, length - at);
        bool last = at + slice >= length;
        z.next_in = const_cast<Bytef*>(data + at);
        z.avail_in = static_cast<uInt>(slice);
        do {
            size_t done = out.size();
            out.resize(done + std::max<size_t>(slice / 2, 65536));
            z.next_out = out.data() + done;
            z.avail_out = static_cast<uInt>(out.size() - done);
            if (deflate(&z, last ? Z_SYNC_FLUSH : Z_NO_FLUSH) == Z_STREAM_ERROR) {
                return false;
            }
            out.resize(out.size() - z.avail_out);
        } while (z.avail_in > 0 || z.avail_out == 0);
        if (last) {
            break;
        }
    }
    return true;
}

}  // namespace

bool PngStream::Start(int file, int w, int h, int threadCount) {
    fd = file;
    width = w;
    height = h;
    rowsDone = 0;
    threads = std::max(1, threadCount);
    adler = adler32(0, nullptr, 0);
    lastRow.clear();
    if (w <= 0 || h <= 0) {
        return false;
    }
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t ihdr[13] = {};
    PutBigEndian(ihdr, static_cast<uint32_t>(w));
    PutBigEndian(ihdr + 4, static_cast<uint32_t>(h));
    ihdr[8] = 8;                                 // bits per channel
    ihdr[9] = 2;                                 // RGB; compression, filter method and interlace 0
    const uint8_t zlibHeader[2] = {0x78, 0x01};  // deflate, 32 KiB window, fastest
    return WriteAll(fd, signature, sizeof signature) && WriteChunk("IHDR", ihdr, sizeof ihdr) &&
           WriteChunk("IDAT", zlibHeader, sizeof zlibHeader);
}

void PngStream::Compress(Piece& piece, size_t pitch) const {
    size_t rowBytes = 3 * static_cast<size_t>(width);
    std::vector<uint8_t> filtered((rowBytes + 1) * static_cast<size_t>(piece.count));
    const uint8_t* above = piece.above;
    for (int r = 0; r < piece.count; ++r) {
        const uint8_t* row = piece.rows + static_cast<size_t>(r) * pitch;
        uint8_t* out = &filtered[(rowBytes + 1) * static_cast<size_t>(r)];
        out[0] = FILTER_UP;
        if (above) {
            for (size_t k = 0; k < rowBytes; ++k) {
                out[k + 1] = static_cast<uint8_t>(row[k] - above[k]);
            }
        } else {
            memcpy(out + 1, row, rowBytes);
        }
        above = row;
    }
    piece.length = filtered.size();
    piece.adler = adler32_z(adler32(0, nullptr, 0), filtered.data(), filtered.size());
    piece.deflated.clear();
    z_stream z = {};
    piece.ok = deflateInit2(&z, COMPRESSION_LEVEL, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    piece.ok = piece.ok && Deflate(z, filtered.data(), filtered.size(), piece.deflated);
    deflateEnd(&z);
}

bool PngStream::Rows(const uint8_t* rgb, size_t pitch, int count) {
    count = std::min(count, height - rowsDone);
    if (count <= 0) {
        return true;
    }
    int parts = std::max(1, std::min(threads, count / MIN_PIECE_ROWS));
    pieces.resize(static_cast<size_t>(parts));
    for (int p = 0; p < parts; ++p) {
        int first = count * p / parts;
        Piece& piece = pieces[static_cast<size_t>(p)];
        piece.rows = rgb + static_cast<size_t>(first) * pitch;
        piece.count = count * (p + 1) / parts - first;
        piece.above = first > 0 ? piece.rows - pitch : (lastRow.empty() ? nullptr : lastRow.data());
    }
    RunInParallel(parts, [this, pitch](int p) { Compress(pieces[static_cast<size_t>(p)], pitch); });
    bool ok = true;
    for (Piece& piece : pieces) {
        ok = ok && piece.ok;
        for (size_t at = 0; ok && at < piece.deflated.size(); at += MAX_SLICE) {
            ok = WriteChunk("IDAT", piece.deflated.data() + at,
                            std::min(MAX_SLICE, piece.deflated.size() - at));
        }
        adler = adler32_combine(adler, piece.adler, static_cast<z_off_t>(piece.length));
    }
    const uint8_t* last = rgb + static_cast<size_t>(count - 1) * pitch;
    lastRow.assign(last, last + 3 * static_cast<size_t>(width));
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
    return WriteChunk("IDAT", end, sizeof end) && WriteChunk("IEND", nullptr, 0);
}

bool PngStream::WriteChunk(const char type[4], const uint8_t* data, size_t length) {
    if (length == 0 && memcmp(type, "IDAT", 4) == 0) {
        return true;
    }
    uint8_t head[8];
    PutBigEndian(head, static_cast<uint32_t>(length));
    memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    crc = crc32_z(crc, data, length);
    uint8_t tail[4];
    PutBigEndian(tail, static_cast<uint32_t>(crc));
    return WriteAll(fd, head, sizeof head) && (length == 0 || WriteAll(fd, data, length)) &&
           WriteAll(fd, tail, sizeof tail);
}
