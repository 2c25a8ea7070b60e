// Art of the sample world's static tiles: vegetation, rocks, road and floor tiles, walls,
// doors and roofs. Objects stand centred on column 22, the middle of their cell (a static's
// image starts at its cell's left edge); anchor-relative y = -22 is the cell's centre.
#include <algorithm>
#include <cmath>

#include "writer/WorldArt.h"
#include "writer/WorldNoise.h"

namespace writer::world {

namespace {

constexpr float kCentreX = 22, kCentreY = -22;
constexpr int kWallPixels = kStoreyHeight * 4;
constexpr int kRoofPixels = kRoofStep * 4;
constexpr float kThickness = 3;

// Light from the upper left: 1 at the lit rim of a round shape, lower away from it.
float RoundLight(float dx, float dy, float r) {
    // Gives 1 at the centre, about 1.5 at the upper left rim and 0.5 at the lower right, since dx
    // + dy spans -1.41 r to 1.41 r on a circle. Pack555 clamps what gets too bright.
    return 1.0f - 0.35f * (dx + dy) / r;
}

// A blob of radius rx x ry around (cx, cy) (image coordinates) with a ragged rim.
void FillBlob(Image16& img, uint32_t seed, float cx, float cy, float rx, float ry,
              const std::function<Rgb(float, float, int, int)>& colour) {
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            // Scaled by the radii, so the rim lies near 1 and the colour callbacks pass 1 as the
            // radius to RoundLight. Neither radius may be 0.
            float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
            float angle = std::atan2(dy, dx);
            // The noise is read along a circle of radius 2 around (3, 3), so the rim closes
            // without a jump where atan2 goes from pi to -pi. The result lies between 0.82 and
            // 1.12; a bulge past the image border is cut off, because the loops visit only image
            // pixels.
            float rim =
                0.82f + 0.3f * ValueNoise(seed, 3 + 2 * std::cos(angle), 3 + 2 * std::sin(angle));
            if (dx * dx + dy * dy < rim * rim) {
                img.At(x, y) = Pack555(colour(dx, dy, x, y));
            }
        }
    }
}

Image16 Tree(uint32_t seed, int variant) {
    static const float radius[] = {20, 18, 13, 16};
    static const float trunk[] = {26, 32, 18, 22};
    static const Rgb leaves[] = {{50, 120, 40}, {80, 150, 60}, {110, 160, 50}, {70, 140, 100}};
    float r = radius[variant % 4], th = trunk[variant % 4];
    // Room for the 22 pixels below the cell's centre, the trunk and the crown. Variant 0 gives 44
    // x 90: the trunk's foot is at y = 72 and the crown's centre at 72 - 26 - 16 = 30.
    Image16 img(static_cast<int>(kCentreX + r) + 2, static_cast<int>(22 + th + 2 * r) + 2);
    Pt base = Anchored(img, kCentreX, kCentreY + 4);
    // The trunk runs up into the crown, which is painted over it afterwards, so no gap shows
    // between them.
    FillPolygon(
        img,
        {{base.x - 3, base.y},
         {base.x + 3, base.y},
         {base.x + 2, base.y - th - r},
         {base.x - 2, base.y - th - r}},
        [&](int x, int y) {
            float bark = Unit(Hash(seed, x / 2, y, 1));
            return Pack555(Rgb{105, 75, 45} * (x < base.x ? 1.1f : 0.75f) * (0.8f + 0.3f * bark));
        });
    float cy = base.y - th - r * 0.8f;
    Rgb leaf = leaves[variant % 4];
    FillBlob(img, seed, kCentreX, cy, r, r * 0.95f, [&](float dx, float dy, int x, int y) {
        float clusters = Fbm(seed, x / 4.0f, y / 4.0f, 2);
        Rgb c = leaf * (RoundLight(dx, dy, 1.0f) * (0.7f + 0.5f * clusters));
        return Unit(Hash(seed, x, y, 2)) < 0.07f ? c * 0.5f : c;
    });
    // Comes last because it blackens the rim of whatever is opaque by then; anything painted later
    // would cover the line.
    Outline(img);
    return img;
}

Image16 Conifer(uint32_t seed, int variant) {
    float h = variant == 0 ? 90 : 60, w = variant == 0 ? 18 : 13;
    Image16 img(static_cast<int>(kCentreX + w) + 2, static_cast<int>(22 + h) + 8);
    Pt base = Anchored(img, kCentreX, kCentreY + 4);
    FillPolygon(img,
                {{base.x - 2, base.y},
                 {base.x + 2, base.y},
                 {base.x + 2, base.y - 14},
                 {base.x - 2, base.y - 14}},
                [](int, int) {
                    return Pack555(Rgb{95, 65, 40});
                });
    // Four triangles from the bottom up, each painted over the tip of the one below. With h = 90
    // each is 37.8 tall and sits 18 above the last; the top one spans y = 40 up to about 2, just
    // inside the image of 120 rows.
    for (int layer = 0; layer < 4; ++layer) {
        float bottom = base.y - 8 - layer * h * 0.2f, top = bottom - h * 0.42f;
        float half = w * (1.0f - layer * 0.2f);
        FillPolygon(img, {{kCentreX, top}, {kCentreX + half, bottom}, {kCentreX - half, bottom}},
                    [&](int x, int y) {
                        float side = x < kCentreX ? 1.15f : 0.75f;
                        float needles = 0.75f + 0.4f * Unit(Hash(seed, x, y, 3));
                        return Pack555(Rgb{40, 100, 55} * (side * needles));
                    });
    }
    Outline(img);
    return img;
}

Image16 Bush(uint32_t seed, int variant) {
    float rx = 8.0f + variant * 2.5f, ry = rx * 0.75f;
    Image16 img(static_cast<int>(kCentreX + rx) + 2, static_cast<int>(22 + 2 * ry) + 2);
    Pt centre = Anchored(img, kCentreX, kCentreY - ry * 0.7f);
    FillBlob(img, seed, centre.x, centre.y, rx, ry, [&](float dx, float dy, int x, int y) {
        Rgb c = Rgb{60, 130, 50} *
                (RoundLight(dx, dy, 1.0f) * (0.75f + 0.4f * Unit(Hash(seed, x, y, 4))));
        // Halving x and y gives 2 x 2 pixels the same hash, so berries are small blocks and not
        // single dots.
        if (variant == 2 && Unit(Hash(seed, x / 2, y / 2, 5)) < 0.08f) {
            c = Rgb{200, 30, 40};  // berries
        }
        return c;
    });
    Outline(img);
    return img;
}

Image16 Rock(uint32_t seed, int variant) {
    if (variant == 2) {  // a scatter of pebbles
        Image16 img(36, 30);
        for (int i = 0; i < 5; ++i) {
            uint32_t h = Hash(seed, i, 0, 6);
            // h places the pebble and also seeds its rim. The centre falls in x 12 to 31 and y 3
            // to 14, which keeps the whole pebble inside the 36 x 30 image.
            float cx = 12 + (h % 20), cy = img.height + kCentreY + 6 - ((h >> 8) % 12);
            FillBlob(img, h, cx, cy, 2.5f, 1.8f, [](float dx, float dy, int, int) {
                return Rgb{150, 145, 140} * RoundLight(dx, dy, 1.0f);
            });
        }
        Outline(img);
        return img;
    }
    // The 0 only holds the place of variant 2, which has returned above; FillBlob would divide by
    // it.
    static const float sizes[] = {10, 6, 0, 15};
    float rx = sizes[variant % 4], ry = rx * 0.65f;
    Image16 img(static_cast<int>(kCentreX + rx) + 3, static_cast<int>(22 + 2 * ry) + 2);
    Pt centre = Anchored(img, kCentreX, kCentreY - ry * 0.5f);
    FillBlob(img, seed, centre.x, centre.y, rx, ry, [&](float dx, float dy, int x, int y) {
        float grain = 0.85f + 0.25f * Fbm(seed, x / 3.0f, y / 3.0f, 2);
        return Rgb{140, 136, 128} * (RoundLight(dx, dy, 1.0f) * grain);
    });
    Outline(img);
    return img;
}

Image16 Flowers(uint32_t seed, int variant) {
    static const Rgb petals[] = {{220, 50, 50}, {90, 110, 230}, {0, 0, 0}};
    Image16 img(33, 36);
    for (int i = 0; i < 9; ++i) {
        uint32_t h = Hash(seed, i, variant, 7);
        // At does not check its arguments, so these ranges must fit the image: x is 12 to 31 and
        // bottom 15 to 24. Petals reach x = 32 in an image 33 wide, and the longest stem of
        // variant 2, 15 pixels, can start at y = 0.
        int x = 12 + static_cast<int>(h % 20),
            bottom = img.height - 12 - static_cast<int>((h >> 8) % 10);
        int stem = variant == 2 ? 8 + static_cast<int>((h >> 16) % 8)
                                : 4 + static_cast<int>((h >> 16) % 4);
        for (int y = bottom - stem; y < bottom; ++y) {
            img.At(x, y) = Pack555(Rgb{60, 140, 50} * (0.8f + 0.4f * Unit(h >> 3)));
        }
        // Variant 2 is bare stems and skips this, so its black entry in petals is not read.
        if (variant != 2) {
            Rgb p = (h & 1) ? petals[variant] : Rgb{240, 230, 120};
            img.At(x, bottom - stem) = Pack555(p);
            img.At(x - 1, bottom - stem) = Pack555(p * 0.8f);
            img.At(x + 1, bottom - stem) = Pack555(p * 0.9f);
            img.At(x, bottom - stem - 1) = Pack555(p * 1.1f);
        }
    }
    // There is no Outline here: a stem one pixel wide touches transparent pixels along its whole
    // length and would turn black.
    return img;
}

// A 44 x 44 diamond lying flat in its cell, as land art does; colour gets the cell
// coordinates a (along x) and b (along y), both 0..1.
Image16 FlatDiamond(const std::function<Rgb(float, float, int, int)>& colour) {
    Image16 img(44, 44);
    FillPolygon(img, {{22, 0}, {44, 22}, {22, 44}, {0, 22}}, [&](int x, int y) {
        float px = x + 0.5f, py = y + 0.5f;
        // Undoes the projection: the corner (22, 0) gives a = b = 0, (44, 22) gives a = 1 and b =
        // 0, and (0, 22) gives a = 0 and b = 1.
        float a = std::clamp((px + py - 22) / 44, 0.0f, 1.0f);
        float b = std::clamp((py - px + 22) / 44, 0.0f, 1.0f);
        return Pack555(colour(a, b, x, y));
    });
    return img;
}

Image16 Road(uint32_t seed, int variant) {
    uint32_t s = Hash(seed, variant, 0, 8);
    return FlatDiamond([&](float a, float b, int x, int y) {
        // Cobbles in staggered rows of 4; mortar between them.
        float row = b * 4, col = a * 4 + (static_cast<int>(row) % 2) * 0.5f;
        float fr = row - std::floor(row), fc = col - std::floor(col);
        if (fr < 0.12f || fc < 0.1f) {
            return Rgb{85, 75, 65};
        }
        uint32_t h = Hash(s, static_cast<int>(col), static_cast<int>(row), 1);
        Rgb stone = Mix(Rgb{165, 160, 150}, Rgb{150, 130, 105}, Unit(h));
        float light = 1.1f - 0.35f * (fr + fc) * 0.5f;
        return stone * (light * (0.9f + 0.15f * Unit(Hash(s, x, y, 2))));
    });
}

Image16 Floor(uint32_t seed) {
    return FlatDiamond([&](float a, float b, int x, int y) {
        float plank = a * 6;
        if (plank - std::floor(plank) < 0.1f) {
            return Rgb{70, 45, 25};
        }
        // Adding the plank number to the seed gives each of the six planks its own grain, so the
        // pattern breaks at the seams.
        float grain = Fbm(seed + static_cast<uint32_t>(plank), b * 12, plank, 2);
        return Rgb{165, 115, 65} * (0.8f + 0.35f * grain + 0.05f * Unit(Hash(seed, x, y, 3)));
    });
}

// Stone courses of a wall face; window cut in when asked.
Rgb WallStone(uint32_t seed, float u, float v, float shade, bool window) {
    // Tested first, so that glass and frame replace the stones. They ignore shade and look the
    // same in both wall directions.
    if (window && u > 0.32f && u < 0.68f && v > 0.4f && v < 0.75f) {
        bool frame =
            u < 0.36f || u > 0.64f || v < 0.44f || v > 0.71f || std::fabs(u - 0.5f) < 0.02f;
        return frame ? Rgb{110, 80, 50} : Rgb{40, 55, 80} * (1.0f + v * 0.6f);
    }
    float row = v * 10, col = u * 3 + (static_cast<int>(row) % 2) * 0.5f;
    if (row - std::floor(row) < 0.14f || col - std::floor(col) < 0.05f) {
        return Rgb{120, 115, 105} * shade;
    }
    uint32_t h = Hash(seed, static_cast<int>(col * 2), static_cast<int>(row), 9);
    return Mix(Rgb{200, 190, 170}, Rgb{175, 160, 140}, Unit(h)) * shade;
}

// A wall along the cell edge from the top corner in direction `edge` (22, 22) for the
// north edge, (-22, 22) for the west edge; its visible face is offset by the thickness.
Image16 Wall(uint32_t seed, Pt edge, bool window, float shade) {
    Image16 img(44, 44 + kWallPixels + 2);
    Pt top = Anchored(img, 22, -44);
    // Points into the cell, away from the edge the wall stands on. Moving the face by it leaves a
    // strip for the crest.
    Pt inward = edge.x > 0 ? Pt{-kThickness, kThickness} : Pt{kThickness, kThickness};
    Pt face{top.x + inward.x, top.y + inward.y};
    FillFace(img, face, edge, {0, -kWallPixels},
             [&](float u, float v) { return Pack555(WallStone(seed, u, v, shade, window)); });
    // The crest starts at y = 2 and spans edge by inward, so its front side coincides with the top
    // of the face.
    Pt crest{top.x, top.y - kWallPixels};
    FillFace(img, crest, edge, inward, [&](float, float) { return Pack555(Rgb{215, 205, 190}); });
    Outline(img);
    return img;
}

Image16 Door(uint32_t seed) {
    Image16 img(44, 44 + kWallPixels);
    Pt face{Anchored(img, 22, -44).x - 2, Anchored(img, 22, -44).y + 2};
    FillFace(img, face, {22, 22}, {0, -kWallPixels * 0.85f}, [&](float u, float v) {
        float plank = u * 5;
        bool seam = plank - std::floor(plank) < 0.12f || std::fabs(v - 0.5f) < 0.02f;
        Rgb wood =
            Rgb{130, 85, 45} * (0.85f + 0.25f * Unit(Hash(seed, static_cast<int>(plank), 0, 4)));
        // Checked before the seam, because the handle lies across the middle bar at v = 0.5.
        if (u > 0.8f && u < 0.86f && v > 0.45f && v < 0.52f) {
            return Pack555(Rgb{210, 190, 80});  // handle
        }
        return Pack555(seam ? wood * 0.55f : wood);
    });
    Outline(img);
    return img;
}

Image16 Post(uint32_t seed) {
    Image16 img(30, 44 + kWallPixels + 8);
    // Three corners of a small diamond around the cell's top corner (22, -44), the point where
    // PlaceWalls has a house's south and east walls meet. The fourth corner is needed only for the
    // cap, which reaches up to y = 2.
    Pt left = Anchored(img, 16, -44), bottom = Anchored(img, 22, -38),
       right = Anchored(img, 28, -44);
    Pt up{0, -kWallPixels};
    FillFace(img, left, {bottom.x - left.x, bottom.y - left.y}, up,
             [&](float u, float v) { return Pack555(WallStone(seed, u, v, 0.85f, false)); });
    FillFace(img, bottom, {right.x - bottom.x, right.y - bottom.y}, up,
             [&](float u, float v) { return Pack555(WallStone(seed, u, v, 1.0f, false)); });
    float lift = -kWallPixels;
    FillPolygon(img,
                {{22, left.y - 6 + lift},
                 {right.x, right.y + lift},
                 {22, bottom.y + lift},
                 {left.x, left.y + lift}},
                [](int, int) {
                    return Pack555(Rgb{215, 205, 190});
                });
    Outline(img);
    return img;
}

// A roof tile: its north edge (top corner to right corner) at `northLift` pixels above the
// anchor's altitude and its south edge at `southLift`.
Image16 Roof(uint32_t seed, float northLift, float southLift, float shade) {
    int h = static_cast<int>(44 + std::max(northLift, southLift)) + 2;
    Image16 img(44, h);
    // The face starts at the north edge, so v runs from 0 there to 1 at the south edge. For
    // RoofNorth the south edge is kRoofPixels higher, which matches the kRoofStep that PlaceRoof
    // adds per row, so neighbouring rows join.
    Pt top = Anchored(img, 22, -44 - northLift), left = Anchored(img, 0, -22 - southLift);
    FillFace(img, top, {22, 22}, {left.x - top.x, left.y - top.y}, [&](float u, float v) {
        float row = v * 4, col = u * 5 + (static_cast<int>(row) % 2) * 0.5f;
        float fr = row - std::floor(row);
        Rgb slate = Mix(Rgb{105, 110, 135}, Rgb{85, 90, 110},
                        Unit(Hash(seed, static_cast<int>(col), static_cast<int>(row), 5)));
        float edge = (fr > 0.8f || col - std::floor(col) < 0.06f) ? 0.65f : 1.0f;
        return Pack555(slate * (shade * edge * (0.85f + 0.3f * fr)));
    });
    Outline(img);
    return img;
}

}  // namespace

Image16 MakeStaticArt(uint32_t seed, const StaticTile& tile) {
    // Mixing in the id gives each tile its own pattern, while the same seed and id repeat the same
    // picture.
    uint32_t s = Hash(seed, tile.id, 0, 77);
    switch (tile.kind) {
        case Kind::Tree:
            return Tree(s, tile.variant);
        case Kind::Conifer:
            return Conifer(s, tile.variant);
        case Kind::Bush:
            return Bush(s, tile.variant);
        case Kind::Rock:
            return Rock(s, tile.variant);
        case Kind::Flowers:
            return Flowers(s, tile.variant);
        case Kind::Road:
            return Road(s, tile.variant);
        case Kind::Floor:
            return Floor(s);
        case Kind::WallNorth:
        case Kind::WindowNorth:
            return Wall(s, {22, 22}, tile.kind == Kind::WindowNorth, 1.0f);
        case Kind::WallWest:
        case Kind::WindowWest:
            return Wall(s, {-22, 22}, tile.kind == Kind::WindowWest, 0.78f);
        case Kind::DoorNorth:
            return Door(s);
        case Kind::Post:
            return Post(s);
        case Kind::RoofNorth:
            return Roof(s, 0, kRoofPixels, 0.8f);
        case Kind::RoofSouth:
            return Roof(s, kRoofPixels, 0, 1.15f);
        case Kind::RoofRidge:
            return Roof(s, 0, 0, 1.0f);
    }
    // Reached only by a kind the switch does not name; the image is then 0 x 0.
    return Image16();
}

}  // namespace writer::world
