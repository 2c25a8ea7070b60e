#pragma once

#include "loaders/StaticHues.h"
#include "loaders/Texture.h"

// Static art `art` recoloured in `ramp` (StaticHues::Recolour of every opaque pixel; with
// `partial` only the grey ones), as a new image of the same kind: a copy of its record's
// runs, taken from `memory` (which must then have room, else the runs are decoded into a
// surface), or a copy of its colour-keyed 16-bit surface. An image without pixels gives an
// empty Texture.
Texture* MakeHuedArt(const Texture& art, const StaticHues::Ramp& ramp, bool partial,
                     PixelMemory* memory);
