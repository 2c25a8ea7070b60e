#include "output/TileEncoder.h"

#include <webp/encode.h>

#include "output/OutputFile.h"

namespace {

// Lossless effort (0..9) and lossy method (0..6): the fastest. On tiles of rendered
// terrain effort 1 made lossless tiles 3 % smaller at 3.6 times the time, and methods 2
// and 4 made lossy ones 1-2 % smaller at 1.4 and 2.6 times the time.
const int LOSSLESS_LEVEL = 0;
const int LOSSY_METHOD = 0;

bool MakeConfig(const TileFormat& format, WebPConfig& config) {
    if (!WebPConfigInit(&config)) {
        return false;
    }
    if (format.Lossless()) {
        WebPConfigLosslessPreset(&config, LOSSLESS_LEVEL);
    } else {
        config.quality = static_cast<float>(format.quality);
        config.method = LOSSY_METHOD;
    }
    return WebPValidateConfig(&config) != 0;
}

}  // namespace

bool TileEncoder::Write(int fd, const uint8_t* rgb, size_t pitch, int width, int height) {
    if (format.kind == TileFormat::Kind::Webp) {
        return WriteWebp(fd, rgb, pitch, width, height);
    }
    return png.WriteImage(fd, rgb, pitch, width, height);
}

bool TileEncoder::WriteWebp(int fd, const uint8_t* rgb, size_t pitch, int width, int height) {
    WebPConfig config;
    WebPPicture picture;
    if (!MakeConfig(format, config) || !WebPPictureInit(&picture)) {
        return false;
    }
    picture.width = width;
    picture.height = height;
    picture.use_argb = config.lossless;
    WebPMemoryWriter memory;
    WebPMemoryWriterInit(&memory);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &memory;
    bool ok = WebPPictureImportRGB(&picture, rgb, static_cast<int>(pitch)) &&
              WebPEncode(&config, &picture) && WriteAll(fd, memory.mem, memory.size);
    WebPPictureFree(&picture);
    WebPMemoryWriterClear(&memory);
    return ok;
}
