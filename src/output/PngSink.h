#pragma once

#include "output/ImageSink.h"
#include "output/OutputFile.h"
#include "output/PngStream.h"

// A PNG image, encoded as the rows come with one thread per core, written under a
// temporary name and renamed when complete.
class PngSink : public ImageSink {
public:
    explicit PngSink(const std::string& target) : ImageSink(target) {}

    bool Begin(int width, int height) override;
    bool Rows(const uint8_t* rgb, size_t pitch, int count, bool black) override;
    bool Finish() override;
    bool Abort() override;

private:
    OutputFile file;
    PngStream png;
};

// Logs that a PNG of width x height pixels cannot be made when either is 0; true when
// both are positive.
bool PngSizeUsable(int width, int height, const std::string& path);
