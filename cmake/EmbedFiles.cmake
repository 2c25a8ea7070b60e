# Writes OUTPUT, a C++ source defining ViewerAssets() over the files named in FILES (a
# list of paths), each under its own file name.
set(body "")
set(entries "")
set(index 0)
foreach(file ${FILES})
  get_filename_component(name "${file}" NAME)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR size "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "const unsigned char asset${index}[] = {${bytes}};\n")
  string(APPEND entries "        {\"${name}\", asset${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from the files named below; do not edit.
#include \"output/Viewer.h\"

namespace {
${body}}  // namespace

const std::vector<ViewerAsset>& ViewerAssets() {
    static const std::vector<ViewerAsset> assets = {
${entries}    };
    return assets;
}
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
