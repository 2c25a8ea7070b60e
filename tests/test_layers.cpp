// The readers stand on the file layer and return images; they never reach into the drawing
// code, so a new reader can be written and tested without the renderer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(Layers, ReadersIncludeNoRendererHeaderButTheImageType) {
    const std::filesystem::path loaders = std::filesystem::path(VARNEL_SOURCE_DIR) / "src/loaders";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(loaders)) {
        std::ifstream in(entry.path());
        ++files;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("#include \"renderer/", 0) == 0) {
                EXPECT_EQ(line, "#include \"renderer/Texture.h\"") << entry.path();
            }
        }
    }
    EXPECT_GT(files, 0) << loaders;
}

}  // namespace
