// Ground textures and land art of the sample world.
#include <algorithm>
#include <cmath>

#include "writer/WorldArt.h"
#include "writer/WorldNoise.h"

namespace writer::world {

namespace {

constexpr float kTwoPi = 6.2831853f;

// Texel (u, v) of a texture of `side` texels; noise lattices divide the side so that the
// texture tiles without seams.
struct Texel {
    uint32_t seed;
    int u, v, side;

    float Noise(int cells, int octaves, uint32_t channel = 0) const {
        float k = static_cast<float>(cells) / side;
        return Fbm(seed + channel * 7919u, u * k, v * k, octaves, cells);
    }
    float Grain(uint32_t channel) const { return Unit(Hash(seed, u, v, channel)); }
    // A wave with whole periods across the texture in both directions.
    float Wave(int a, int b, float phase) const {
        return std::sin(kTwoPi * (a * u + b * v) / side + phase);
    }
};

Rgb Grass(const Texel& t) {
    Rgb c = Mix(Rgb{70, 150, 55}, Rgb{120, 165, 60}, t.Noise(4, 3));
    c = c * (0.8f + 0.4f * t.Noise(16, 2, 1));
    float g = t.Grain(2);
    if (g < 0.10f) {
        c = c * 0.72f;  // shaded blades
    } else if (g < 0.16f) {
        c = Mix(c, Rgb{190, 210, 110}, 0.5f);  // sunlit blades
    } else if (g > 0.997f) {
        c = Rgb{240, 225, 90};  // a tiny flower
    }
    return c;
}

Rgb Forest(const Texel& t) {
    Rgb c = Mix(Rgb{60, 110, 45}, Rgb{110, 90, 50}, t.Noise(4, 3) * 0.8f);
    c = c * (0.8f + 0.35f * t.Noise(16, 2, 1));
    float g = t.Grain(2);
    if (g < 0.08f) {
        c = Rgb{150, 100, 45};  // fallen leaves
    } else if (g < 0.16f) {
        c = c * 0.65f;
    }
    return c;
}

// Round pebbles on a jittered grid of 8-texel cells; returns the stone colour or the base.
Rgb Pebbles(const Texel& t, Rgb base, float chance) {
    int cells = t.side / 8;
    int cx = t.u / 8, cy = t.v / 8;
    uint32_t h = Hash(t.seed, cx % cells, cy % cells, 9);
    if (Unit(h) > chance) {
        return base;
    }
    float px = cx * 8 + 2 + (h >> 4) % 4, py = cy * 8 + 2 + (h >> 8) % 4;
    float r = 1.2f + ((h >> 12) % 3) * 0.6f;
    float dx = t.u - px, dy = t.v - py;
    if (dx * dx + dy * dy > r * r) {
        return base;
    }
    float shade = 1.05f - 0.25f * (dx + dy) / r;
    return Rgb{150, 145, 135} * shade;
}

Rgb Dirt(const Texel& t) {
    Rgb c = Mix(Rgb{150, 108, 66}, Rgb{120, 85, 55}, t.Noise(4, 3));
    c = c * (0.85f + 0.3f * t.Grain(3));
    return Pebbles(t, c, 0.45f);
}

Rgb Sand(const Texel& t) {
    Rgb c = Mix(Rgb{230, 212, 160}, Rgb{215, 190, 135}, t.Noise(4, 2));
    float ripple = t.Wave(3, 5, t.Noise(4, 1, 1) * 3.0f);
    c = c * (0.96f + 0.05f * ripple + 0.08f * (t.Grain(4) - 0.5f));
    return Pebbles(t, c, 0.06f);
}

Rgb Rock(const Texel& t) {
    Rgb c = Mix(Rgb{150, 146, 138}, Rgb{105, 102, 98}, t.Noise(4, 4));
    c = c * (0.85f + 0.25f * t.Grain(5));
    if (std::fabs(t.Noise(8, 3, 2) - 0.5f) < 0.018f) {
        c = c * 0.45f;  // cracks
    }
    return Pebbles(t, c, 0.2f);
}

Rgb Water(const Texel& t) {
    Rgb c = Mix(Rgb{40, 100, 185}, Rgb{30, 75, 150}, t.Noise(4, 3));
    float wave = 0.5f * t.Wave(2, 3, 0) + 0.5f * t.Wave(5, -2, t.Noise(4, 2, 1) * 4.0f);
    c = c * (0.92f + 0.12f * wave);
    if (wave > 0.85f && t.Grain(6) < 0.5f) {
        c = Mix(c, Rgb{210, 230, 250}, 0.6f);  // foam on the crests
    }
    return c;
}

Rgb GroundColour(Ground g, const Texel& t) {
    switch (g) {
        case Ground::Grass:
            return Grass(t);
        case Ground::Forest:
            return Forest(t);
        case Ground::Dirt:
            return Dirt(t);
        case Ground::Sand:
            return Sand(t);
        case Ground::Rock:
            return Rock(t);
        case Ground::Water:
            return Water(t);
    }
    return Rgb{255, 0, 255};
}

// Flat ground is drawn darkened by 29 per channel; land art is darkened alike so that a
// cell drawn from its land art matches its textured neighbours.
uint16_t DarkenLikeFlatGround(uint16_t c) {
    auto channel = [](int v5) { return std::max(0, (v5 << 3) - 29) >> 3; };
    int r = channel((c >> 10) & 31), g = channel((c >> 5) & 31), b = channel(c & 31);
    uint16_t out = static_cast<uint16_t>(r << 10 | g << 5 | b);
    return out ? out : 0x0421;  // a land pixel of 0 would be transparent
}

}  // namespace

GroundTexture MakeGroundTexture(uint32_t seed, const LandTile& tile) {
    GroundTexture tex;
    tex.side = tile.bigTexture ? 128 : 64;
    tex.pixels.resize(static_cast<size_t>(tex.side) * tex.side);
    uint32_t s = Hash(seed, tile.id, tile.variant, 31);
    for (int v = 0; v < tex.side; ++v) {
        for (int u = 0; u < tex.side; ++u) {
            Rgb c = GroundColour(tile.ground, Texel{s, u, v, tex.side});
            tex.pixels[static_cast<size_t>(v) * tex.side + u] = Pack555(c);
        }
    }
    return tex;
}

Image16 MakeLandArt(const GroundTexture& texture) {
    Image16 art(44, 44);
    int side = texture.side;
    for (int y = 0; y < 44; ++y) {
        int half = y < 22 ? y + 1 : 44 - y;  // half the row's width
        for (int x = 22 - half; x < 22 + half; ++x) {
            // The texture's left column runs from the left corner up to the top corner,
            // its top row from the top corner to the right corner.
            float px = x + 0.5f, py = y + 0.5f;
            float a = (px + py - 22) / 44, b = (px - py + 22) / 44;
            int s = std::clamp(static_cast<int>(a * side), 0, side - 1);
            int t = std::clamp(static_cast<int>((1 - b) * side), 0, side - 1);
            art.At(x, y) = DarkenLikeFlatGround(texture.pixels[static_cast<size_t>(t) * side + s]);
        }
    }
    return art;
}

}  // namespace writer::world
