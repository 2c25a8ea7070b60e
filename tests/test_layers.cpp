// Each layer is a library that links only the layers below it (src/CMakeLists.txt), so a
// call upward fails to link. A header used only for its inline code or its types links
// either way; this test catches those: every project header a file includes lies in its
// own layer's folder or a lower one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// Each layer's folder under src/ and the folders its files may include from.
const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"base", {"base"}},
    {"platform", {"platform"}},
    {"loaders", {"base", "loaders"}},
    {"renderer/kernels", {"base", "platform", "loaders", "renderer/screen", "renderer/kernels"}},
    {"renderer/screen", {"base", "platform", "loaders", "renderer/kernels", "renderer/screen"}},
    {"renderer/world",
     {"base", "platform", "loaders", "renderer/kernels", "renderer/screen", "renderer/world"}},
    {"renderer/draw",
     {"base", "platform", "loaders", "renderer/kernels", "renderer/screen", "renderer/world",
      "renderer/draw"}},
    {"legacy",
     {"base", "platform", "loaders", "renderer/kernels", "renderer/screen", "renderer/world",
      "renderer/draw", "legacy"}},
    {"output", {"base", "renderer/kernels", "output"}},
    {"batch",
     {"base", "platform", "loaders", "renderer/kernels", "renderer/screen", "renderer/world",
      "renderer/draw", "legacy", "output", "batch"}},
};

// The program's entries sit on top of every layer.
bool IsEntry(const fs::path& file) {
    return file.parent_path().filename() == "platform" &&
           file.stem().string().rfind("main", 0) == 0;
}

TEST(Layers, EveryFileIncludesOnlyItsOwnLayerAndLowerOnes) {
    const fs::path src = fs::path(VARNEL_SOURCE_DIR) / "src";
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h") || IsEntry(entry.path())) {
            continue;
        }
        const std::string layer = entry.path().parent_path().lexically_relative(src).string();
        const auto allowed = kMayInclude.find(layer);
        ASSERT_NE(allowed, kMayInclude.end()) << "no layer for folder src/" << layer;
        ++files;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            const std::string prefix = "#include \"";
            const size_t slash = line.rfind('/');
            if (line.rfind(prefix, 0) != 0 || slash == std::string::npos) {
                continue;
            }
            const std::string folder = line.substr(prefix.size(), slash - prefix.size());
            EXPECT_TRUE(allowed->second.count(folder)) << entry.path() << ": " << line;
        }
    }
    EXPECT_GT(files, 0) << src;
}

}  // namespace
