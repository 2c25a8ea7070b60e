#include "RunOptions.h"

#include <memory>

#include "xml.h"

const XML::Node* FindRunKey(const XML::Node& config, const char* name) {
    const XML::Node* section = config.findNode("UO", 0, false);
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
        config = document->findNode("CONFIG", 0, false);
    } catch (char* message) {
        delete[] message;
        document.reset();
    } catch (...) {
        document.reset();
    }
    return document;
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
    return options;
}
