/*
 * Chooses an output format from the end of a name and constructs the matching sink, which the
 * caller then owns.
 */
#include "output/Outputs.h"

#include <algorithm>
#include <cctype>

#include "output/BmpSink.h"
#include "output/PngSink.h"

OutputKind OutputKindOf(const std::string& name) {
    if (!name.empty() && name.back() == '/') {
        return OutputKind::WebMap;
    }
    // A name shorter than 4 characters leaves this empty and so becomes a BMP; "Map.PNG" gives
    // ".PNG", lowered to ".png" below.
    std::string end = name.size() >= 4 ? name.substr(name.size() - 4) : std::string();
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF.
    std::transform(end.begin(), end.end(), end.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return end == ".png" ? OutputKind::Png : OutputKind::Bmp;
}

std::unique_ptr<ImageSink> MakeSink(OutputKind kind, const std::string& name,
                                    const MapDescription& map) {
    switch (kind) {
        case OutputKind::Png:
            return std::unique_ptr<ImageSink>(new PngSink(name));
        case OutputKind::WebMap:
            return std::unique_ptr<ImageSink>(new WebMapSink(name, map));
        default:
            return std::unique_ptr<ImageSink>(new BmpSink(name));
    }
}
