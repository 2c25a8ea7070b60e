/*
 * Reads the STYLE and RADARSHADE keys of the configuration file into a RunOptions that starts with
 * its default values. ReadRunOptions parses the file once, and each key's reader finds its node,
 * trims the text and assigns the option only for an accepted value. A missing file, CONFIG element
 * or key leaves the default, while a bad value also logs a warning.
 */
#include "RunOptions.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "Debug.h"
#include "xml.h"

const XML::Node* FindRunKey(const XML::Node& config, const char* name) {
    const XML::Node* section = config.findNode("UO", 0, false);
    // Once a UO section exists, only it is searched: a key placed directly under CONFIG is then
    // not found.
    return (section ? section : &config)->findNode(name, 0, false);
}

namespace {

// The CONFIG element of the file; null when it cannot be read.
std::unique_ptr<XML::Node> LoadDocument(const std::string& path, const XML::Node*& config) {
    XML::Parser parser;
    std::unique_ptr<XML::Node> document;
    config = nullptr;
    try {
        parser.loadData(path);
        document.reset(parser.parseDocument());
        // Assigned last, so any exception leaves config null. It can also be null with a valid
        // document, which is why the caller tests both.
        config = document->findNode("CONFIG", 0, false);
    } catch (char* message) {
        // The parser throws its message as an array that the catcher has to free.
        delete[] message;
        document.reset();
    } catch (...) {
        document.reset();
    }
    return document;
}

void WarnBadValue(const char* name, const std::string& value, const char* expected,
                  const char* used) {
    std::string message =
        std::string(name) + " " + value + " is not " + expected + "; using " + used;
    VLOG(message.c_str(), LEVEL_WARNING);
}

// The key's text without surrounding blanks.
std::string Trimmed(const XML::Node& key) {
    const std::string& text = key.asString();
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return "";
    }
    // For "  radar " the first kept index is 2 and the last is 6, giving a length of 5.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

void ReadStyle(const XML::Node& config, RunOptions& options) {
    const XML::Node* key = FindRunKey(config, "STYLE");
    if (!key) {
        return;
    }
    std::string value = Trimmed(*key);
    // Makes "Radar" and "RADAR" equal to "radar". The unsigned char parameter matters because
    // tolower is undefined for negative values.
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (value == "radar") {
        options.style = RunOptions::Style::Radar;
    } else if (value != "isometric") {
        WarnBadValue("STYLE", key->asString(), "isometric or radar", "isometric");
    }
}

void ReadRadarShade(const XML::Node& config, RunOptions& options) {
    const XML::Node* key = FindRunKey(config, "RADARSHADE");
    if (!key) {
        return;
    }
    std::string value = Trimmed(*key);
    // The match is exact: "01" or "true" gets the warning and leaves the option unchanged.
    if (value == "0" || value == "1") {
        options.radarShade = value == "1";
    } else {
        WarnBadValue("RADARSHADE", key->asString(), "0 or 1", "0");
    }
}

}  // namespace

RunOptions ReadRunOptions(const std::string& path) {
    RunOptions options;
    const XML::Node* config = nullptr;
    std::unique_ptr<XML::Node> document = LoadDocument(path, config);
    if (!document || !config) {
        return options;
    }
    // Each key: const XML::Node* key = FindRunKey(*config, "NAME"); then parse and check.
    ReadStyle(*config, options);
    ReadRadarShade(*config, options);
    return options;
}
