#pragma once

#include <cmath>
#include <cstdint>

// Deterministic hashing and value noise for the sample world. Everything the generator
// makes is a pure function of the seed and a coordinate, so a cell looks the same whatever
// region is generated around it.
namespace writer::world {

inline uint32_t Hash(uint32_t seed, int32_t x, int32_t y, uint32_t channel = 0) {
    uint32_t h = seed * 0x9E3779B1u;
    h ^= static_cast<uint32_t>(x) * 0x85EBCA77u;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<uint32_t>(y) * 0xC2B2AE3Du;
    h ^= channel * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// A hash as a number in [0, 1).
inline float Unit(uint32_t h) {
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

inline float SmoothStep(float edge0, float edge1, float x) {
    float t = (x - edge0) / (edge1 - edge0);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return t * t * (3 - 2 * t);
}

// Value noise in [0, 1] on a unit lattice; with wrap > 0 the lattice repeats every `wrap`
// points (tileable textures).
inline float ValueNoise(uint32_t seed, float x, float y, int wrap = 0) {
    float fx = std::floor(x), fy = std::floor(y);
    int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    float tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    int x1 = x0 + 1, y1 = y0 + 1;
    if (wrap > 0) {
        x0 = ((x0 % wrap) + wrap) % wrap;
        y0 = ((y0 % wrap) + wrap) % wrap;
        x1 = (x0 + 1) % wrap;
        y1 = (y0 + 1) % wrap;
    }
    float a = Unit(Hash(seed, x0, y0)), b = Unit(Hash(seed, x1, y0));
    float c = Unit(Hash(seed, x0, y1)), d = Unit(Hash(seed, x1, y1));
    float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

// Fractal sum of octaves, normalised to [0, 1]. Each octave doubles the frequency (and the
// wrap period) and halves the weight.
inline float Fbm(uint32_t seed, float x, float y, int octaves, int wrap = 0) {
    float sum = 0, weight = 1, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += ValueNoise(seed + 101u * static_cast<uint32_t>(i), x, y, wrap) * weight;
        total += weight;
        weight *= 0.5f;
        x *= 2;
        y *= 2;
        wrap *= 2;
    }
    return sum / total;
}

}  // namespace writer::world
