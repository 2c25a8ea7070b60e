#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Where a batch run's image goes. The rows are handed over once each, top to bottom, as
// they are finished: RGB pixels, three bytes each. A sink logs what went wrong when it
// cannot start; a later failure is reported by its caller, naming Path() and giving
// ErrorNumber() as the reason.
class ImageSink {
public:
    explicit ImageSink(std::string target) : path(std::move(target)) {}
    virtual ~ImageSink() = default;

    // Before the first row: an image of width x height pixels. False when the output
    // cannot be made (logged).
    virtual bool Begin(int width, int height) = 0;
    // The next `count` rows, `pitch` bytes apart, `width` pixels each. `black` says every
    // byte of them is 0, so a sink may skip work. False when they could not be written.
    virtual bool Rows(const uint8_t* rgb, size_t pitch, int count, bool black) = 0;
    // Whether RowsAt may be called in place of Rows.
    virtual bool TakesRowsInAnyOrder() const { return false; }
    // Rows first..first + count - 1, as Rows takes them, but from any thread and in any
    // order, each row once; `buffer` belongs to the calling thread, which keeps it from
    // call to call. Only where TakesRowsInAnyOrder.
    virtual bool RowsAt(int /*first*/, const uint8_t* /*rgb*/, size_t /*pitch*/, int /*count*/,
                        bool /*black*/, std::vector<uint8_t>* /*buffer*/) {
        return false;
    }
    // After the last row: completes the output under its name. False when it could not.
    virtual bool Finish() = 0;
    // Throws away an unfinished output; true when what was written was deleted.
    virtual bool Abort() = 0;
    // The output as the user named it.
    const std::string& Path() const { return path; }
    // The system's error number (errno) of the first failure; 0 when none is known.
    int ErrorNumber() const { return errorNumber.load(); }

protected:
    // Keeps `number` (by default the calling thread's errno) as the reason of the failure
    // unless one is kept already; returns false, for `return Failed();`.
    bool Failed(int number = errno) {
        int none = 0;
        errorNumber.compare_exchange_strong(none, number);
        return false;
    }

    const std::string path;

private:
    std::atomic<int> errorNumber{0};  // from any thread that writes rows
};
