/*
 * Connects the parallel PNG stream to an output file: Begin creates the file and starts the stream
 * on its descriptor, Rows feeds it, and Finish commits the file once the stream has ended
 * properly.
 */
#include "output/PngSink.h"

#include "base/Debug.h"
#include "output/Parallel.h"

bool PngSizeUsable(int width, int height, const std::string& path) {
    if (width > 0 && height > 0) {
        return true;
    }
    std::string message = "The image of " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels is empty; nothing written to " + path;
    VLOG(message.c_str(), LEVEL_ERROR);
    return false;
}

bool PngSink::Begin(int width, int height) {
    // Checked before the file is created, so an empty image leaves nothing behind.
    if (!PngSizeUsable(width, height, path)) {
        return false;
    }
    if (!file.Create(path)) {
        LogFileError("Unable to open the output file", path, file.Error());
        return false;
    }
    if (!png.Start(file.Fd(), width, height, EncodingThreads())) {
        LogFileError("Unable to write the output file", path, errno);
        file.Discard();
        return false;
    }
    return true;
}

// The unnamed flag is ignored: black rows are encoded like others.
bool PngSink::Rows(const uint8_t* rgb, size_t pitch, int count, bool) {
    return png.Rows(rgb, pitch, count) || Failed();
}

bool PngSink::Finish() {
    // This writes the chunks still held in memory, so it must precede Commit.
    if (!png.Finish()) {
        return Failed();
    }
    return file.Commit() || Failed(file.Error());
}

bool PngSink::Abort() {
    return file.Discard();
}
