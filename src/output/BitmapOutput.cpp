/*
 * Divides an image into a grid of square passes, works out where each pass's pixels belong, and
 * writes the result as a BMP. ComputeGeometry comes first, because the placing functions and the
 * header work from its result. Strips hold packed rows from top to bottom, while the file holds
 * padded rows from bottom to top, so each has its own offset rule. A BitmapFile takes writes only
 * between a successful Create and Close or Discard.
 */
#include "output/BitmapOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "base/LittleEndian.h"
#include "renderer/kernels/Kernels.h"

// A full width of 2500 at detail 1 with passes of 1024 gives factor 2, width 1250, stride (3750 +
// 3) / 4 * 4 = 3752, step 512 and 2500 / 1024 + 1 = 3 pass columns.
PassGeometry ComputeGeometry(int fullWidth, int fullHeight, int detail, int passSize) {
    PassGeometry g;
    g.fullWidth = fullWidth;
    g.fullHeight = fullHeight;
    g.detail = detail;
    g.factor = 1 << detail;
    g.width = fullWidth / g.factor;
    g.height = fullHeight / g.factor;
    g.stride = (3 * static_cast<uint64_t>(g.width) + 3) / 4 * 4;
    g.dataSize = g.stride * static_cast<uint64_t>(g.height);
    g.passSize = passSize;
    g.step = passSize / g.factor;
    g.passColumnCount = fullWidth / passSize + 1;
    g.passRowCount = fullHeight / passSize + 1;
    return g;
}

// For that width of 2500, columns 0 and 1 are 512 wide and column 2 is (2500 - 2048) / 2 = 226,
// together 1250. A full width of 2048 also has 3 columns, the last 0 wide.
int PassWidth(const PassGeometry& g, int j) {
    return j == g.passColumnCount - 1 ? (g.fullWidth - g.passSize * j) / g.factor : g.step;
}

int PassHeight(const PassGeometry& g, int i) {
    return i == g.passRowCount - 1 ? (g.fullHeight - g.passSize * i) / g.factor : g.step;
}

std::vector<int> PassRowSelection::Of(const PassGeometry& g) const {
    std::vector<int> chosen;
    // Flags past the image's last pass row are ignored, and pass rows beyond the end of a
    // non-empty list count as not selected.
    for (int i = 0; i < g.passRowCount; ++i) {
        if (Selects(i)) {
            chosen.push_back(i);
        }
    }
    return chosen;
}

uint64_t RowOffset(const PassGeometry& g, int i, int r, int j) {
    // In an image 1000 rows high, the top row is file row 999, and row 3 of pass row 1 with step
    // 512 is 999 - 515 = 484.
    uint64_t row = static_cast<uint64_t>(g.height - 1 - (i * g.step + r));
    return BMP_HEADER_SIZE + g.stride * row + 3 * static_cast<uint64_t>(j) * g.step;
}

namespace {
// Start of pass column j's pixels in row r of a pass row's strip.
uint8_t* InStrip(const PassGeometry& g, uint8_t* strip, int r, int j) {
    // Strip rows have no padding, so they are 3 x width bytes apart and not g.stride.
    return strip + static_cast<size_t>(r) * 3 * static_cast<size_t>(g.width) +
           3 * static_cast<size_t>(j) * g.step;
}
}  // namespace

void PutPassInStrip(const PassGeometry& g, int i, int j, const uint8_t* pixels, int pitch,
                    uint8_t* strip) {
    int rows = PassHeight(g, i);
    size_t bytes = 3 * static_cast<size_t>(PassWidth(g, j));
    // An empty last column has bytes == 0, and then neither the pixels nor the strip are touched.
    for (int r = 0; r < rows && bytes > 0; ++r) {
        memcpy(InStrip(g, strip, r, j), pixels + static_cast<size_t>(r) * pitch, bytes);
    }
}

void ClearPassInStrip(const PassGeometry& g, int i, int j, uint8_t* strip) {
    int rows = PassHeight(g, i);
    size_t bytes = 3 * static_cast<size_t>(PassWidth(g, j));
    for (int r = 0; r < rows && bytes > 0; ++r) {
        memset(InStrip(g, strip, r, j), 0, bytes);
    }
}

bool FitsBmp(const PassGeometry& g) {
    // The largest pixel area accepted is 4294967295 - 54 = 4294967241 bytes. Adding the header to
    // dataSize in 32 bits instead would wrap.
    return g.dataSize <= 0xFFFFFFFFull - BMP_HEADER_SIZE;
}

std::vector<uint8_t> MakeBmpHeader(const PassGeometry& g) {
    std::vector<uint8_t> h(BMP_HEADER_SIZE, 0);
    // Narrowed to 32 bits, so the size fields are right only for a geometry that FitsBmp accepts.
    uint32_t dataSize = static_cast<uint32_t>(g.dataSize);
    h[0] = 'B';
    h[1] = 'M';
    PutLE32(&h[2], BMP_HEADER_SIZE + dataSize);        // file size
    PutLE32(&h[10], BMP_HEADER_SIZE);                  // offset of the pixel data
    PutLE32(&h[14], 40);                               // info header size
    PutLE32(&h[18], static_cast<uint32_t>(g.width));   // width
    PutLE32(&h[22], static_cast<uint32_t>(g.height));  // height, positive: bottom-up rows
    PutLE16(&h[26], 1);                                // planes
    PutLE16(&h[28], 24);                               // bits per pixel
    PutLE32(&h[34], dataSize);                         // image size; compression and the rest 0
    return h;
}

void HalveRow(const uint8_t* top, const uint8_t* bottom, int width, uint8_t* out) {
    kernels::Active().halveRow(top, bottom, width, out);
}

namespace {
// One 2 x 2 halving of an RGB image into a packed one of width / 2 x height / 2.
void Halve(const uint8_t* from, int pitch, int w, int h, uint8_t* to) {
    const auto halveRow = kernels::Active().halveRow;
    for (int y = 0; y < h; ++y) {
        // Output row y averages source rows 2y and 2y + 1. When the source height is odd, its last
        // row is never read: 5 rows give 2.
        const uint8_t* top = from + static_cast<size_t>(2 * y) * pitch;
        halveRow(top, top + pitch, w, to + static_cast<size_t>(y) * w * 3);
    }
}
}  // namespace

void ReduceImageInto(const uint8_t* pixels, int pitch, int width, int height, int times,
                     std::vector<uint8_t>& out, std::vector<uint8_t>& scratch) {
    out.clear();
    const uint8_t* from = pixels;
    // With times 3 the targets are out, scratch, out. Source and target always differ, so resizing
    // the target cannot invalidate the rows being read. With times 0 nothing runs and out stays
    // empty.
    for (int t = 0; t < times; ++t) {
        // The halvings take turns between the two buffers so that the last one lands in out.
        std::vector<uint8_t>& to = (times - 1 - t) % 2 == 0 ? out : scratch;
        int w = width / 2, h = height / 2;
        to.resize(static_cast<size_t>(w) * h * 3);
        Halve(from, pitch, w, h, to.data());
        from = to.data();
        width = w;
        height = h;
        pitch = w * 3;
    }
}

std::vector<uint8_t> ReduceImage(const uint8_t* pixels, int pitch, int width, int height,
                                 int times) {
    std::vector<uint8_t> out, scratch;
    ReduceImageInto(pixels, pitch, width, height, times, out, scratch);
    return out;
}

void RgbToBgr(const uint8_t* rgb, int count, uint8_t* out) {
    kernels::Active().rgbToBgr(rgb, count, out);
}

bool BitmapFile::Create(const std::string& name) {
    path = name;
    bool made = file.Create(name);
    fd = file.Fd();
    return made;
}

bool BitmapFile::WriteHeaderAndZeros(const std::vector<uint8_t>& header, uint64_t dataSize,
                                     size_t zeroChunk) {
    if (!WriteAt(0, header.data(), header.size())) {
        return false;
    }
    // A file extended by allocation or truncation reads back as zeros, without a write of
    // each byte. Allocated space also makes the later writes of the rows much cheaper.
    uint64_t end = header.size() + dataSize;
    // Tried in order: nothing to extend, allocation, then truncation, which only sets the length.
    // The zeros are written by hand only when both calls fail.
    if (end <= header.size() || fallocate(fd, 0, 0, static_cast<off_t>(end)) == 0 ||
        ftruncate(fd, static_cast<off_t>(end)) == 0) {
        return true;
    }
    std::vector<uint8_t> zeros(static_cast<size_t>(std::min<uint64_t>(zeroChunk, dataSize)), 0);
    for (uint64_t done = header.size(); done < end;) {
        size_t chunk = static_cast<size_t>(std::min<uint64_t>(zeros.size(), end - done));
        // A zeroChunk of 0 gives an empty buffer; failing here keeps the loop from running
        // forever.
        if (chunk == 0 || !WriteAt(done, zeros.data(), chunk)) {
            return false;
        }
        done += chunk;
    }
    return true;
}

bool BitmapFile::WriteAt(uint64_t offset, const uint8_t* data, size_t length) {
    if (fd < 0) {
        return false;
    }
    // pwrite may write less than asked, so the loop carries on from where it stopped. It takes its
    // own offset and leaves the file position alone, so threads writing different rows can share
    // the descriptor.
    while (length > 0) {
        ssize_t written = pwrite(fd, data, length, static_cast<off_t>(offset));
        if (written <= 0) {
            return false;
        }
        data += written;
        offset += static_cast<uint64_t>(written);
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool BitmapFile::Discard() {
    // Forgotten first, so that a later WriteAt or Close fails instead of using a descriptor that
    // has been closed.
    fd = -1;
    return file.Discard();
}

bool BitmapFile::Close() {
    if (fd < 0) {
        return false;
    }
    fd = -1;
    return file.Commit();
}
