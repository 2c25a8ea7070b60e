/*
 * Declares the kernel versions by instruction set, with the same signature for a kernel in each
 * namespace so that one can stand in for another; only generic has all five.
 */
#pragma once

// The versions of each kernel, by instruction set; Kernels.cpp puts them into tables.
#include "renderer/kernels/Kernels.h"

namespace kernels {

namespace generic {
// Here width counts output pixels: each takes 6 bytes from both source rows and 3 bytes of out.
void HalveRow(const uint8_t* top, const uint8_t* bottom, int width, uint8_t* out);
void RgbToBgr(const uint8_t* rgb, int count, uint8_t* out);
void KeyedRow(const uint8_t* src, int n, uint16_t key, uint8_t* out);
void StaticRuns(const StaticArtRecord& art, SDL_Surface* target, int x, int y);
// The clip is in the cell's columns and rows, while x and y place the cell's top-left in the
// target and may be negative.
void StretchedCell(const StretchMap& map, const TexelSource& source, const int* lights,
                   const CellClip& clip, uint8_t* target, int pitch, int x, int y);
}  // namespace generic

#if defined(__SSE2__)
namespace sse2 {
void KeyedRow(const uint8_t* src, int n, uint16_t key, uint8_t* out);
void StaticRuns(const StaticArtRecord& art, SDL_Surface* target, int x, int y);
void StretchedCell(const StretchMap& map, const TexelSource& source, const int* lights,
                   const CellClip& clip, uint8_t* target, int pitch, int x, int y);
}  // namespace sse2

namespace ssse3 {
// The ssse3 versions finish their rows through the generic ones.
void HalveRow(const uint8_t* top, const uint8_t* bottom, int width, uint8_t* out);
void RgbToBgr(const uint8_t* rgb, int count, uint8_t* out);
}  // namespace ssse3

namespace avx2 {
void StaticRuns(const StaticArtRecord& art, SDL_Surface* target, int x, int y);
void StretchedCell(const StretchMap& map, const TexelSource& source, const int* lights,
                   const CellClip& clip, uint8_t* target, int pitch, int x, int y);
}  // namespace avx2
#endif

}  // namespace kernels
