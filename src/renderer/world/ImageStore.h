#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "loaders/Texture.h"
#include "platform/LargePages.h"
#include "renderer/world/StretchMap.h"
#include "renderer/world/StretchMapCache.h"

class cArtLoader;
class cGroundTextureLoader;
class StaticHues;

// The decoded tile images of one batch run, shared read-only by its drawing threads.
// Images are immutable once decoded and the files do not change during a run, so each
// image is decoded at most once while it is held: the first thread to ask for it decodes
// and publishes it, a thread asking for it meanwhile waits for that one slot, and every
// later request is one atomic load. A missing image is held as an empty Texture.
//
// The bytes held are bounded by a budget. Past it, the images published first are
// evicted at the next pass-row boundary of any drawing thread, down to seven eighths of
// the budget; an evicted image is freed only once every drawing thread has passed a row
// boundary since, so an image handed out stays valid until its reader finishes the row.
//
// The images' pixels are carved front to back from one reservation of the budget's size,
// backed by huge pages where the system allows it: the first touch of a decoded image
// costs a fault per 2 MiB instead of one per 4 KiB, and nothing is cleared by hand (the
// pages come as zeros). An evicted image's pixels are not reused; once the reservation is
// used up, images take their pixels from the ordinary heap as before. Memory is so bounded
// by about twice the budget: the reservation and the heap images the budget allows.
//
// Ground textures are surfaces over the mapped texture file, and static images are held
// as their records' runs (cArtLoader::ViewStaticArt, drawn by DrawArt), where they can be:
// neither is decoded, and both count against the budget as if they were.
class ImageStore {
public:
    enum class Kind { LandArt, StaticArt, GroundTexture };

    // Land art and static art come from `art`, ground textures from `textures` (either
    // may be null: its images are then missing and not held). `readers` drawing threads
    // take part, numbered 0..readers-1.
    ImageStore(cArtLoader* art, cGroundTextureLoader* textures, size_t budgetBytes, int readers);
    ~ImageStore();
    ImageStore(const ImageStore&) = delete;
    ImageStore& operator=(const ImageStore&) = delete;

    // Image `id` of a kind (land ids 0..0x3FFF, static art ids 0x4000..0xFFFF, ground
    // textures 0..0x3FFF), or null when the id is out of range or its file is missing.
    Texture* Get(Kind kind, uint32_t id);

    // The hues of the run (HUES 1); null (the default) draws no hued image.
    void SetHues(const StaticHues* runHues) { hues = runHues; }
    const StaticHues* Hues() const { return hues; }
    // Static art `id` recoloured in `hue` (a StaticHues::Resolve result other than 0): made
    // from Get(StaticArt, id) by the first thread to ask for the pair and held like the
    // other images, within the same budget. Past limits::kHuedImages pairs, or without
    // hues, the image unhued.
    Texture* GetHued(uint32_t id, uint16_t hue);

    // Reader `reader` holds no image from now on until its next Get: called when a
    // drawing thread starts, between its pass rows and before it ends (with `leaving`).
    // Evicts past the budget and frees what no reader can still hold.
    void RowBoundary(int reader, bool leaving = false);

    // The stretched-cell mappings of the run, shared by its drawing threads like the images.
    SharedStretchMaps& StretchMaps() { return stretchMaps; }

    size_t HeldBytes() const { return held.load(); }
    // Images decoded so far, including those decoded again after eviction.
    uint64_t Decoded() const { return decoded.load(); }

    // The default budget of a batch run: 512 MiB of decoded images.
    static const size_t kDefaultBudget = size_t{512} << 20;

private:
    struct Slot {
        std::atomic<uintptr_t> image{0};  // 0 empty, 1 being decoded, else a Texture*
        std::atomic<uint64_t> published{0};
    };
    // The reservation the pixels are carved from; safe to carve from several threads.
    class PixelSlab final : public PixelMemory {
    public:
        explicit PixelSlab(size_t capacity);
        void* Allocate(size_t bytes) override;

    private:
        PageBuffer memory;  // large pages where the system allows them
        size_t capacity = 0;
        std::atomic<size_t> used{0};
    };
    // One (image, hue) pair: hashed into a bucket's list, which only grows while the store
    // lives (an evicted image empties its slot, not the list).
    struct HuedNode {
        uint32_t key;
        Slot slot;
        HuedNode* next;
    };
    struct Retired {
        Texture* image;
        uint64_t epoch;  // freed once every reader has passed a boundary at this epoch
    };

    Slot* SlotOf(Kind kind, uint32_t id);
    Texture* Decode(Kind kind, uint32_t id);
    // The image of `slot`, made by make() when the slot is empty.
    template <class Make>
    Texture* WaitOrMake(Slot& slot, Make make);
    HuedNode* FindHued(uint32_t key);
    Texture* MakeHued(uint32_t id, uint16_t hue);
    template <class Visit>
    void ForEachSlot(Visit visit);
    void Evict();
    void FreeRetired();

    cArtLoader* const art;
    cGroundTextureLoader* const textures;
    const size_t budget;
    std::unique_ptr<Slot[]> slots;
    std::unique_ptr<std::atomic<uint64_t>[]> seen;  // per reader: epoch at its last boundary
    const int readers;
    std::atomic<size_t> held{0};
    std::atomic<uint64_t> decoded{0};
    std::atomic<uint64_t> publications{0};
    std::atomic<uint64_t> epoch{1};
    std::mutex evicting;  // taken only at row boundaries; guards `retired`
    std::vector<Retired> retired;
    std::atomic<size_t> retiredCount{0};
    SharedStretchMaps stretchMaps;
    const StaticHues* hues = nullptr;
    std::unique_ptr<std::atomic<HuedNode*>[]> huedBuckets;
    std::atomic<size_t> huedPairs{0};
    std::atomic<bool> huedFull{false};  // warned that the pairs reached their cap
    PixelSlab pixels;  // declared last: outlives every image, which the destructor frees
};
