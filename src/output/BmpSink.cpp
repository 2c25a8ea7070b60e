#include "output/BmpSink.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "base/Debug.h"

namespace {

const size_t ZERO_BUFFER_SIZE = 3145728;  // 3 MiB: pre-fill writes where the file cannot be sized
// Rows are turned around and written a few at a time, through a buffer small enough to stay
// in the processor's cache and to be reused for the whole image: a buffer of the whole group
// would be tens of MiB of fresh memory, each page of which costs a fault.
const size_t ROW_BUFFER_SIZE = 1048576;

}  // namespace

bool BmpSink::Begin(int width, int height) {
    g = ComputeGeometry(width, height, 0);
    nextRow = 0;
    begun = false;
    if (!file.Create(path)) {
        LogFileError("Unable to open the output file", path, file.Error());
        return false;
    }
    try {
        size_t fit = g.stride > 0 ? ROW_BUFFER_SIZE / g.stride : 0;
        bufferRows = static_cast<int>(std::max<size_t>(1, std::min<size_t>(fit, g.height)));
        rows.assign(g.stride * static_cast<size_t>(bufferRows), 0);
        if (!file.WriteHeaderAndZeros(MakeBmpHeader(g), g.dataSize, ZERO_BUFFER_SIZE)) {
            LogFileError("Unable to write the output file", path, errno);
            file.Discard();
            return false;
        }
    } catch (const std::bad_alloc&) {
        VLOG("Out of Memory for the output buffer", LEVEL_ERROR);
        return false;
    }
    begun = true;
    return true;
}

bool BmpSink::Rows(const uint8_t* rgb, size_t pitch, int count, bool black) {
    int first = nextRow;
    nextRow += count;
    return RowsAt(first, rgb, pitch, count, black, &rows);
}

bool BmpSink::RowsAt(int first, const uint8_t* rgb, size_t pitch, int count, bool black,
                     std::vector<uint8_t>* buffer) {
    if (!begun) {
        return false;
    }
    if (black || count <= 0 || g.width == 0) {
        return true;
    }
    buffer->resize(g.stride * static_cast<size_t>(bufferRows));
    const size_t bytes = 3 * static_cast<size_t>(g.width);
    for (int done = 0; done < count;) {
        int n = std::min(bufferRows, count - done);
        for (int r = 0; r < n; ++r) {
            uint8_t* out = buffer->data() + static_cast<size_t>(n - 1 - r) * g.stride;
            RgbToBgr(rgb + static_cast<size_t>(done + r) * pitch, g.width, out);
            std::fill(out + bytes, out + g.stride, 0);  // padding
        }
        // The last of these rows comes first in the bottom-up file.
        uint64_t offset =
            BMP_HEADER_SIZE + g.stride * static_cast<uint64_t>(g.height - first - done - n);
        if (!file.WriteAt(offset, buffer->data(), g.stride * static_cast<size_t>(n))) {
            return Failed();
        }
        done += n;
    }
    return true;
}

bool BmpSink::Finish() {
    return file.Close() || Failed(file.Error());
}

bool BmpSink::Abort() {
    return file.Discard();
}
