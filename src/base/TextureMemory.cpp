/*
 * Defines the pixel-byte counter, atomic so threads can update it unlocked.
 */
#include "base/TextureMemory.h"

std::atomic<int> texture_mem{0};
