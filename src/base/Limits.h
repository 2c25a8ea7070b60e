#pragma once

#include <cstddef>
#include <cstdint>

// Caps against damaged files: a count, length or size beyond any real client file marks the
// record or file as damaged, so that no damaged number can make us allocate or loop without
// bound. Each value lies far above what real files hold.
namespace limits {

// A block has 64 cells and real blocks hold a few hundred statics; more is a damaged index.
constexpr uint32_t kStaticsPerBlock = 65536;

// Static art, gumps and animation frames are at most a few hundred pixels a side; the cap
// bounds one image to 1024 x 1024 pixels.
constexpr uint32_t kImageSide = 1024;

// Animations have a few dozen frames and a few hundred KiB; these bound what one damaged
// record can make us read and allocate (the pixel cap counts all frames together).
constexpr uint32_t kAnimationFrames = 1024;
constexpr int64_t kAnimationRecordBytes = 16 << 20;
constexpr uint64_t kAnimationPixels = 16u << 20;

// Skill names are a few dozen bytes; a record over 1 KiB is damage. The cap also bounds what
// a damaged index can make of one long record named by all 65536 ids (64 MiB).
constexpr int32_t kSkillRecordBytes = 1024;

// A static patch file holds what one user placed by hand; a larger count is a damaged header.
constexpr int32_t kPatchRecords = 1000000;

// Container entries are at most a few MiB (a map entry holds 4096 blocks, 784 KiB); a larger
// size, inflated or not, is damage. Real containers have a few hundred tables; a longer chain
// is damaged (and each table is read once: a chain that loops ends at its first repeat).
constexpr uint32_t kContainerEntryBytes = 64u << 20;
constexpr uint32_t kContainerTables = 100000;

// Elements nested deeper than this fail the parse instead of exhausting the stack.
constexpr int kXmlDepth = 256;

// Drawable objects the streamed blocks may hold at once before a pass lets go of its blocks:
// damaged statics can give every block tens of thousands.
constexpr size_t kBlockObjectBudget = 1000000;

// Real maps draw a few thousand statics' images in a few hues each; damaged statics could
// ask for every image in every hue. Past this many (image, hue) pairs in one run, further
// pairs are drawn unhued.
constexpr size_t kHuedImages = 1u << 18;
// Marker files list a few thousand places in a few hundred KiB; a larger file is not one.
// A marker's name is a label of a few words.
constexpr int64_t kMarkerFileBytes = 64 << 20;
constexpr size_t kMarkerNameBytes = 256;

}  // namespace limits
