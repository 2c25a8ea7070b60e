#pragma once

#include <memory>
#include <string>

#include "output/ImageSink.h"
#include "output/WebMapSink.h"

// The output a name asks for: a name ending in "/" is a web map folder, one ending in
// ".png" (any case) a PNG image, anything else a BMP image.
enum class OutputKind { Bmp, Png, WebMap };

OutputKind OutputKindOf(const std::string& name);

// The sink that writes `name` as `kind`; `map` describes the area for a web map.
std::unique_ptr<ImageSink> MakeSink(OutputKind kind, const std::string& name,
                                    const MapDescription& map);
