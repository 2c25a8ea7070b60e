#include "base/RunOptions.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

#include "base/Config.h"
#include "base/Debug.h"
#include "base/FacetGeometry.h"
#include "base/xml.h"

const XML::Node* FindRunKey(const XML::Node& config, const char* name) {
    const XML::Node* section = config.findNode("UO", 0, false);
    return (section ? section : &config)->findNode(name, 0, false);
}

namespace {

void WarnBadValue(const char* key, const std::string& value, const char* used) {
    std::string message =
        std::string(key) + " \"" + value + "\" is not a valid value; using " + used;
    VLOG(message.c_str(), LEVEL_WARNING);
}

// FACET: a whole number 0..5, or `all` in any case; anything else is warned about and gives
// facet 0.
void ReadFacet(const XML::Node* key, RunOptions& options) {
    if (!key) {
        return;
    }
    const std::string& text = key->asString();
    std::string word = text;
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    options.allFacets = word == "all";
    if (options.allFacets) {
        return;
    }
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    bool whole = !text.empty() && end && *end == '\0';
    if (!whole || value < 0 || value >= kFacetCount) {
        WarnBadValue("FACET", text, "facet 0");
        options.facet = 0;
        return;
    }
    options.facet = static_cast<int>(value);
}

// TEXTURES: `tile` or `texid`; anything else is warned about and leaves the default.
void ReadTextures(const XML::Node* key, RunOptions& options) {
    if (!key) {
        return;
    }
    const std::string& text = key->asString();
    if (text == "tile") {
        options.textures = RunOptions::Textures::Tile;
    } else if (text == "texid") {
        options.textures = RunOptions::Textures::TexId;
    } else {
        WarnBadValue("TEXTURES", text, "the default");
        options.textures = RunOptions::Textures::Unset;
    }
}

// The key's text without surrounding blanks.
std::string Trimmed(const XML::Node& key) {
    const std::string& text = key.asString();
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The key's text without surrounding blanks, in lower case.
std::string LowerCaseWord(const XML::Node& key) {
    std::string value = Trimmed(key);
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value;
}

// A key naming one of two words, any case (STYLE: isometric or radar; TILEFORMAT: png or
// webp): `other` sets `otherValue`, `usual` keeps `value`, anything else is warned about
// and keeps `value`.
template <typename T>
void ReadChoice(const XML::Node* key, const char* name, const char* usual, const char* other,
                T otherValue, T& value) {
    if (!key) {
        return;
    }
    std::string word = LowerCaseWord(*key);
    if (word == other) {
        value = otherValue;
    } else if (word != usual) {
        WarnBadValue(name, key->asString(), usual);
    }
}

// A key of 0 or 1 (RADARSHADE, HUES, DIFFS); anything else is warned about and gives
// `fallback`.
void ReadSwitch(const XML::Node* key, const char* name, bool& value, bool fallback = false) {
    if (!key) {
        return;
    }
    std::string text = Trimmed(*key);
    value = text == "0" || text == "1" ? text == "1" : fallback;
    if (text != "0" && text != "1") {
        WarnBadValue(name, key->asString(), fallback ? "1" : "0");
    }
}

// TILEQUALITY: a whole number 0..100; anything else is warned about and gives 100.
void ReadTileQuality(const XML::Node* key, RunOptions& options) {
    if (!key) {
        return;
    }
    std::string text = Trimmed(*key);
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0 || value > 100) {
        WarnBadValue("TILEQUALITY", key->asString(), "100");
        value = 100;
    }
    options.tileQuality = static_cast<int>(value);
}

// MARKERS: file names separated by ';', blanks around each dropped.
void ReadMarkers(const XML::Node* key, RunOptions& options) {
    if (!key) {
        return;
    }
    const std::string& text = key->asString();
    for (size_t start = 0; start <= text.size();) {
        size_t end = std::min(text.find(';', start), text.size());
        std::string name = text.substr(start, end - start);
        size_t first = name.find_first_not_of(" \t\r\n");
        if (first != std::string::npos) {
            options.markers.push_back(
                name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1));
        }
        start = end + 1;
    }
}

}  // namespace

RunOptions ReadRunOptions(const std::string& path) {
    const XML::Node* config = nullptr;
    std::unique_ptr<XML::Node> document = nConfig::LoadDocument(path, config);
    return config ? ReadRunOptions(*config) : RunOptions();
}

RunOptions ReadRunOptions(const XML::Node& config) {
    RunOptions options;
    // Each key: const XML::Node* key = FindRunKey(config, "NAME"); then parse and check.
    ReadFacet(FindRunKey(config, "FACET"), options);
    ReadTextures(FindRunKey(config, "TEXTURES"), options);
    ReadChoice(FindRunKey(config, "STYLE"), "STYLE", "isometric", "radar", RunOptions::Style::Radar,
               options.style);
    ReadSwitch(FindRunKey(config, "RADARSHADE"), "RADARSHADE", options.radarShade);
    ReadSwitch(FindRunKey(config, "HUES"), "HUES", options.hues);
    ReadSwitch(FindRunKey(config, "DIFFS"), "DIFFS", options.diffs, true);
    ReadChoice(FindRunKey(config, "TILEFORMAT"), "TILEFORMAT", "png", "webp",
               RunOptions::TileFormat::Webp, options.tileFormat);
    ReadTileQuality(FindRunKey(config, "TILEQUALITY"), options);
    ReadMarkers(FindRunKey(config, "MARKERS"), options);
    return options;
}
