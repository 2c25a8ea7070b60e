// Animations: a fuzzed index and animation file.

#include <memory>

#include "FuzzUtil.h"
#include "loaders/AnimLoader.h"
#include "writer/AnimWriter.h"

// The first part is the index and the second the animation file. Up to 32 entries in use are
// loaded, so the fuzzed index decides which records get decoded.
VARNEL_FUZZ_TARGET(anims) {
    fuzz::QuietLog();
    std::vector<fuzz::Bytes> parts = fuzz::Split(data, size, 2);
    cAnimLoader loader(fuzz::WriteScratch("anim.mul", parts[1]),
                       fuzz::WriteScratch("anim.idx", parts[0]));
    for (uint32_t id : fuzz::UsedEntries(parts[0], 32)) {
        std::unique_ptr<cAnimation> animation(loader.LoadAnimation(static_cast<int>(id)));
        if (animation) {
            // The bound is inclusive, so an index one past the last frame is requested too.
            for (unsigned int i = 0; i <= animation->GetFrameCount(); ++i) {
                animation->GetFrame(i);
            }
        }
    }
    return 0;
}

VARNEL_FUZZ_SEEDS(anims) {
    writer::Animation walk;
    for (int i = 0; i < 256; ++i) {
        walk.palette[i] = static_cast<uint16_t>(i * 129);
    }
    std::vector<uint8_t> indices(6 * 4);
    for (size_t i = 0; i < indices.size(); ++i) {
        // Every fifth pixel is index 0, which breaks the rows into stretches of other values.
        indices[i] = static_cast<uint8_t>(i % 5 ? i : 0);
    }
    walk.frames.push_back(writer::AnimFrameFromIndices(3, 4, 6, 4, indices));
    walk.frames.push_back(writer::AnimFrameFromIndices(-2, 10, 2, 2, {1, 2, 3, 4}));
    writer::AnimWriter anims;
    anims.Add(0, walk);
    // Using ids 0 and 3 puts a gap between the index entries.
    anims.Add(3, walk);
    std::string dir = fuzz::ScratchDir();
    anims.Write(dir + "/seed-anim.mul", dir + "/seed-anim.idx");
    // Index first, then animations, as the target splits them.
    return {fuzz::Join(
        {fuzz::ReadBytes(dir + "/seed-anim.idx"), fuzz::ReadBytes(dir + "/seed-anim.mul")})};
}
