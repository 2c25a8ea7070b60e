#include "output/BmpSink.h"

#include <new>

#include "Debug.h"

namespace {

const size_t ZERO_BUFFER_SIZE = 3145728;  // 3 MiB: pre-fill writes where the file cannot be sized

void LogFileError(const char* what, const std::string& path) {
    std::string message = std::string(what) + " " + path;
    VLOG(message.c_str(), LEVEL_ERROR);
}

}  // namespace

bool BmpSink::Begin(int width, int height) {
    g = ComputeGeometry(width, height, 0);
    nextRow = 0;
    begun = false;
    std::vector<uint8_t> zeros;
    try {
        zeros.assign(ZERO_BUFFER_SIZE, 0);
    } catch (const std::bad_alloc&) {
        VLOG("Out of Memory for the output buffer", LEVEL_ERROR);
        return false;
    }
    if (!file.Create(path)) {
        LogFileError("Unable to open the output file", path);
        return false;
    }
    if (!file.WriteHeaderAndZeros(MakeBmpHeader(g), g.dataSize, zeros)) {
        LogFileError("Unable to write the output file", path);
        return false;
    }
    begun = true;
    return true;
}

bool BmpSink::Rows(const uint8_t* rgb, size_t pitch, int count, bool black) {
    int first = nextRow;
    nextRow += count;
    if (!begun) {
        return false;
    }
    if (black || count <= 0 || g.width == 0) {
        return true;
    }
    size_t bytes = g.stride * static_cast<size_t>(count);
    if (rows.size() != bytes) {
        rows.assign(bytes, 0);
    }
    for (int r = 0; r < count; ++r) {
        RgbToBgr(rgb + static_cast<size_t>(r) * pitch, g.width,
                 rows.data() + static_cast<size_t>(count - 1 - r) * g.stride);
    }
    // The group's last image row comes first in the file.
    uint64_t offset = BMP_HEADER_SIZE + g.stride * static_cast<uint64_t>(g.height - first - count);
    return file.WriteAt(offset, rows.data(), rows.size());
}

bool BmpSink::Finish() {
    return file.Close();
}

bool BmpSink::Abort() {
    return file.Discard();
}
