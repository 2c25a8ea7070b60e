#include "loaders/AnimLoader.h"

#include <arpa/inet.h>

#include "base/Debug.h"
#include "base/Limits.h"
#include "base/TextureMemory.h"
#include "loaders/ByteReader.h"
#include "loaders/Color555.h"
#include "loaders/MulIndex.h"

cAnimLoader* pAnimLoader = nullptr;

namespace {
// Record layout: a 512-byte palette, the frame count, then one offset per frame, each
// relative to the frame count's position.
const size_t kPaletteBytes = 512;
const size_t kFrameHeaderBytes = 8;
const uint32_t kEndOfRuns = 0x7FFF7FFF;

typedef uint32_t Palette[256];

// Each entry is built as alpha, blue, green, red from the highest byte down and then put
// in network order, which gives red in the highest byte and alpha in the lowest.
void BuildPalette(ByteReader& r, Palette palette) {
    for (int i = 0; i < 256; ++i) {
        uint16_t c = r.u16le();
        palette[i] = c == 0 ? 0 : htonl(Color555ToRgba(c));
    }
}

int SignExtend10(uint32_t v) {
    return (v & 0x200) ? static_cast<int>(v) - 0x400 : static_cast<int>(v);
}

SDL_Surface* CreateFrameImage(int width, int height) {
    SDL_Surface* image = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0xFF000000,
                                              0x00FF0000, 0x0000FF00, 0x000000FF);
    if (image && !image->pixels) {
        SDL_FreeSurface(image);
        image = nullptr;
    }
    if (image) {
        texture_mem += width * height * 4;
    }
    return image;
}

void ReleaseFrame(sAnimationFrame* frame) {
    if (frame->image) {
        texture_mem -= frame->image->w * frame->image->h * 4;
        SDL_FreeSurface(frame->image);
    }
    delete frame;
}

// One run of n palette indices for row y, from column x rightwards. Pixels outside the
// image are skipped; bytes past the end of the record are not there to draw.
void DrawRun(ByteReader& r, const Palette palette, SDL_Surface* image, int x, int y, size_t n) {
    bool rowInside = y >= 0 && y < image->h;
    uint32_t* row = rowInside ? reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image->pixels) +
                                                            static_cast<size_t>(y) * image->pitch)
                              : nullptr;
    for (size_t i = 0; i < n && r.has(1); ++i, ++x) {
        uint8_t index = r.u8();
        if (row && x >= 0 && x < image->w) {
            row[x] = palette[index];
        }
    }
}

// Runs follow the frame header until the end marker or the end of the record. Every run
// consumes at least its 4-byte header, so the loop always ends.
void DrawRuns(ByteReader& r, const Palette palette, sAnimationFrame* frame) {
    SDL_Surface* image = frame->image;
    for (uint32_t header = r.u32le(); r.ok() && header != kEndOfRuns; header = r.u32le()) {
        int dx = SignExtend10(header >> 22);
        int dy = SignExtend10((header >> 12) & 0x3FF);
        size_t n = header & 0xFFF;
        DrawRun(r, palette, image, frame->centerx + dx, frame->centery + dy + image->h, n);
    }
}

// Decodes frame i into `frame`. A frame whose header lies outside the record, whose size
// is beyond reason, or whose image cannot be made keeps no image. Returns the pixels used.
uint64_t DecodeFrame(const std::vector<uint8_t>& record, uint32_t offset, const Palette palette,
                     uint64_t budget, sAnimationFrame* frame) {
    uint64_t p = kPaletteBytes + static_cast<uint64_t>(offset);
    if (p + kFrameHeaderBytes > record.size()) {
        return 0;
    }
    ByteReader r(record.data(), record.size());
    r.seek(static_cast<size_t>(p));
    frame->centerx = r.i16le();
    frame->centery = r.i16le();
    uint32_t width = r.u16le();
    uint32_t height = r.u16le();
    uint64_t pixels = static_cast<uint64_t>(width) * height;
    if (width == 0 || height == 0 || width > limits::kImageSide || height > limits::kImageSide ||
        pixels > budget) {
        return 0;
    }
    frame->image = CreateFrameImage(static_cast<int>(width), static_cast<int>(height));
    if (!frame->image) {
        return 0;
    }
    DrawRuns(r, palette, frame);
    return pixels;
}

// The record as far as the file holds it; empty when the entry is missing or damaged.
std::vector<uint8_t> ReadAnimationRecord(MulFile& data, const MulIndexEntry& e) {
    std::vector<uint8_t> record;
    if (e.lookup < 0 || e.length <= 0 || e.length > limits::kAnimationRecordBytes ||
        static_cast<uint64_t>(e.lookup) >= data.Size()) {
        return record;
    }
    uint64_t available = data.Size() - static_cast<uint64_t>(e.lookup);
    uint64_t length = static_cast<uint64_t>(e.length);
    record.resize(static_cast<size_t>(length < available ? length : available));
    record.resize(data.ReadAt(static_cast<uint64_t>(e.lookup), record.data(), record.size()));
    return record;
}
}  // namespace

cAnimation::~cAnimation() {
    ClearFrames();
}

sAnimationFrame* cAnimation::AddFrame() {
    frames.push_back(new sAnimationFrame());
    return frames.back();
}

sAnimationFrame* cAnimation::GetFrame(unsigned int index) {
    return index < frames.size() ? frames[index] : nullptr;
}

void cAnimation::ClearFrames() {
    for (sAnimationFrame* frame : frames) {
        ReleaseFrame(frame);
    }
    frames.clear();
}

cAnimLoader::cAnimLoader(std::string mulPath, std::string idxPath) {
    if (!files.Open(mulPath, idxPath)) {
        VLOG_REASON(files.OpenFailure("animation").c_str(), LEVEL_ERROR, files.OpenError());
        return;
    }
    count = files.Entries();
}

cAnimation* cAnimLoader::LoadAnimation(int id) {
    if (id < 0 || static_cast<uint32_t>(id) >= count) {
        return nullptr;
    }
    MulIndexEntry e;
    if (!files.Entry(static_cast<uint32_t>(id), e) || e.lookup == -1) {
        return nullptr;
    }
    std::vector<uint8_t> record = ReadAnimationRecord(files.data, e);
    ByteReader r(record.data(), record.size());
    Palette palette;
    BuildPalette(r, palette);
    uint32_t frameCount = r.u32le();
    // The palette, the frame count and the whole offset table must be inside the record.
    if (!r.ok() || frameCount == 0 || frameCount > limits::kAnimationFrames ||
        !r.has(4 * frameCount)) {
        return nullptr;
    }
    cAnimation* animation = new cAnimation();
    uint64_t budget = limits::kAnimationPixels;
    for (uint32_t i = 0; i < frameCount; ++i) {
        budget -= DecodeFrame(record, r.u32le(), palette, budget, animation->AddFrame());
    }
    return animation;
}

unsigned int getAnimationBase(unsigned int body) {
    if (body < 200) {
        return body * 110;
    }
    if (body < 400) {
        return body * 65 + 9000;
    }
    return body * 175 - 35000;
}
