#pragma once

#include <atomic>

// Bytes of pixel memory held in image surfaces, by every thread; a statistic only. Whoever
// makes a surface (textures, animation frames, the renderer's back buffers) adds its pixel
// bytes and takes them off again when freeing it; the interactive view prints the count.
extern std::atomic<int> texture_mem;
