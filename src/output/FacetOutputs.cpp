/*
 * Gathers the outputs of several facets into one result, either a web map folder with a page over
 * all the facets or one image file per facet. Begin prepares a work place, SinkPath says where in
 * it each facet is to be written, and Finish puts the finished result in place once those outputs
 * are complete. Abort gives up the work instead. The naming functions at the end settle the final
 * names, which the image variant also uses inside its temporary folder.
 */
#include "output/FacetOutputs.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/Debug.h"
#include "output/MapTarget.h"
#include "output/OutputFile.h"
#include "output/Viewer.h"

namespace {

std::string FacetFolder(int facet) {
    return "facet" + std::to_string(facet);
}

// A file that cannot be opened reads as an empty string, with no error reported.
std::string ReadWhole(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The map.json of the folder over the facets: which facets it holds, and where.
std::string FacetsJson(const std::vector<int>& facets) {
    std::string json = std::string("{\n  ") + kMapMark + ",\n  \"format\": 1,\n  \"facets\": [";
    for (size_t i = 0; i < facets.size(); ++i) {
        json += std::string(i ? ", " : "") + "{\"facet\": " + std::to_string(facets[i]) +
                ", \"folder\": \"" + FacetFolder(facets[i]) + "/\"}";
    }
    return json + "]\n}\n";
}

class FacetMaps : public FacetOutputs {
public:
    explicit FacetMaps(const std::string& output) : folder(output) {}

    bool Begin() override { return folder.Begin(); }
    std::string SinkPath(int facet) const override {
        return folder.Work() + "/" + FacetFolder(facet) + "/";
    }
    bool Finish(const std::vector<int>& facets) override {
        const std::string work = folder.Work();
        // The callback runs with the page name that the folder hands it, and its result tells
        // whether the page, map.json and assets were all written.
        return folder.Finish(
            [&](const std::string& page) { return WritePage(work, page, facets); });
    }
    void Abort() override { folder.Abort(); }

private:
    // The page over the facets' maps, read back from their folders, and the map.json.
    static bool WritePage(const std::string& work, const std::string& page,
                          const std::vector<int>& facets) {
        std::vector<FacetMap> maps;
        for (int facet : facets) {
            const std::string inner = work + "/" + FacetFolder(facet) + "/";
            std::error_code ec;
            // Markers are optional: a facet without the file gets an empty string. The error code
            // keeps a failed check from throwing, and it then counts as absent.
            const bool marked = std::filesystem::exists(inner + "markers.json", ec);
            maps.push_back({facet, FacetFolder(facet) + "/", ReadWhole(inner + "map.json"),
                            marked ? ReadWhole(inner + "markers.json") : std::string()});
        }
        const std::string html = FacetsViewerPage(maps);
        const std::string json = FacetsJson(facets);
        return WriteWholeFile(work + "/" + page, html.data(), html.size()) &&
               WriteWholeFile(work + "/map.json", json.data(), json.size()) &&
               WriteViewerAssets(work);
    }

    MapTarget folder;
};

class FacetImages : public FacetOutputs {
public:
    FacetImages(OutputKind outputKind, const std::string& name) : kind(outputKind), output(name) {}
    // Removes the temporary folder when Finish was not reached or failed. After a successful
    // Finish, work is empty and this does nothing.
    ~FacetImages() override { Abort(); }

    bool Begin() override {
        work = MakeTemporaryFolder(output, ".");
        if (work.empty()) {
            LogFileError("Unable to create a temporary folder beside", output, errno);
        }
        return !work.empty();
    }
    std::string SinkPath(int facet) const override {
        // For facet 2 of "out/map.bmp" the final name is "out/map-facet2.bmp", and the sink writes
        // "map-facet2.bmp" in the temporary folder. Only valid between Begin and Finish or Abort,
        // while work is set.
        std::string folder, base;
        SplitPath(FacetOutputName(kind, output, facet), &folder, &base);
        return work + "/" + base;
    }
    // Each image takes its name (where a link leads), as the image of one facet does.
    bool Finish(const std::vector<int>& facets) override {
        for (int facet : facets) {
            std::string name = FollowLinks(FacetOutputName(kind, output, facet));
            // A rename replaces an existing file but cannot cross file systems. If one fails, the
            // images already moved keep their final names and the others stay in the temporary
            // folder until Abort.
            if (rename(SinkPath(facet).c_str(), name.c_str()) != 0) {
                return false;
            }
        }
        // All images have been moved out by now, so this only removes the folder left behind.
        Abort();
        return true;
    }
    void Abort() override {
        if (!work.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(work, ec);
            work.clear();
        }
    }

private:
    OutputKind kind;
    std::string output;
    std::string work;
};

}  // namespace

// Every kind but WebMap is handled as separate image files. FacetOutputName and FacetOutputPlaces
// make the same split and must stay in step with it.
std::unique_ptr<FacetOutputs> MakeFacetOutputs(OutputKind kind, const std::string& output) {
    if (kind == OutputKind::WebMap) {
        return std::make_unique<FacetMaps>(output);
    }
    return std::make_unique<FacetImages>(kind, output);
}

std::string FacetOutputName(OutputKind kind, const std::string& output, int facet) {
    if (kind == OutputKind::WebMap) {
        // Joined without a separator, so output must already end in a slash for the facet folder
        // to lie inside it.
        return output + FacetFolder(facet) + "/";
    }
    std::filesystem::path path(output);
    // The extension comes from the last path component only, so the dot in "maps.v2/world" is left
    // alone and facet 0 becomes "maps.v2/world-facet0".
    std::string extension = path.extension().string();
    std::string stem = output.substr(0, output.size() - extension.size());
    return stem + "-" + FacetFolder(facet) + extension;
}

std::vector<OutputPlace> FacetOutputPlaces(OutputKind kind, const std::string& output,
                                           const std::vector<int>& facets) {
    // All facet folders lie inside the one output folder, so a single place covers them. Images
    // need one place per facet besides that of the temporary folder, since links may lead each
    // elsewhere.
    if (kind == OutputKind::WebMap) {
        return {PlaceOfOutput(output)};
    }
    // The temporary folder goes beside the name as given (FacetImages::Begin).
    std::vector<OutputPlace> places = {PlaceOfOutput(output, false)};
    for (int facet : facets) {
        places.push_back(PlaceOfOutput(FacetOutputName(kind, output, facet)));
    }
    return places;
}
