#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

struct StaticArtRecord;
struct StretchMap;
struct TexelSource;

// The pixel kernels: the loops that touch every pixel of the image, each written once for
// any CPU (the generic version, always built and tested) and again for the x86 instruction
// sets that make it faster (SSE2, SSSE3, AVX2; in the files beside this one, each built for
// the instruction set it needs and only called where the CPU has it). One table of them is
// chosen once, at the first use: the best the CPU has, or the one VARNEL_KERNELS names.
// Every version of a kernel writes the same bytes.
namespace kernels {

// The instruction sets kernels are written for, each taking in the ones before it.
enum class Level { Generic, Sse2, Ssse3, Avx2 };

// The columns left..right-1 and rows top..bottom-1 of a stretched cell's image that lie
// inside the target's clip rectangle.
struct CellClip {
    int left;
    int right;
    int top;
    int bottom;
};

struct Table {
    Level level;
    // One row of a 2 x 2 halving: `width` output pixels from the RGB rows above and below,
    // each byte the average of its four source bytes rounded down.
    void (*halveRow)(const uint8_t* top, const uint8_t* bottom, int width, uint8_t* out);
    // `count` RGB pixels copied to `out` as blue, green, red.
    void (*rgbToBgr)(const uint8_t* rgb, int count, uint8_t* out);
    // The n pixels of a colour-keyed 5-5-5 row from src on, those that are not the key,
    // to a packed 24-bit row (each channel's five bits shifted up by three).
    void (*keyedRow)(const uint8_t* src, int n, uint16_t key, uint8_t* out);
    // The runs of a whole static record with its top-left at (x, y) into a packed 24-bit
    // target, clipped to the target's clip rectangle (the target needs no lock).
    void (*staticRuns)(const StaticArtRecord& art, SDL_Surface* target, int x, int y);
    // The texels of a stretched cell mapped by `map`, lit by the corner lights, into the
    // part `clip` of its image at (x, y) of a packed 24-bit target of rows `pitch` bytes
    // apart; texels of alpha 0 are not drawn.
    void (*stretchedCell)(const StretchMap& map, const TexelSource& source, const int* lights,
                          const CellClip& clip, uint8_t* target, int pitch, int x, int y);
};

// The table in use.
const Table& Active();

// Whether this CPU runs the kernels of `level`.
bool Supported(Level level);
// The levels this CPU runs, generic first.
std::vector<Level> SupportedLevels();
// The table of `level`, which must be supported: for each kernel, its best version written
// for that instruction set or an earlier one.
const Table& TableFor(Level level);
// "generic", "sse2", "ssse3" or "avx2".
const char* Name(Level level);
// The level `name` names; false for none.
bool ParseLevel(const char* name, Level* level);
// The level a run uses: that of VARNEL_KERNELS (null: unset) where the CPU has it, the best
// one it has otherwise; unknown names and levels the CPU lacks are told on standard error.
Level ChooseLevel(const char* wanted);

// For tests and benchmarks: the kernels of a supported level are used while it lives.
class ScopedLevel {
public:
    explicit ScopedLevel(Level level);
    ~ScopedLevel();
    ScopedLevel(const ScopedLevel&) = delete;
    ScopedLevel& operator=(const ScopedLevel&) = delete;

private:
    const Table* previous;
};

}  // namespace kernels
