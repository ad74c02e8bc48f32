# Writes a C++ file that holds the bytes of some files, run at build time:
#   cmake -DOUTPUT=out.cpp -DHEADER=platform/render/fonts.h -DNAMESPACE=lv::fonts
#         -DFILES="name1=path1|name2=path2" -P embed_files.cmake
# The file offers std::span<const unsigned char> file(std::string_view name), empty for an unknown name.
set(entries "")
set(arrays "")
set(index 0)
string(REPLACE "|" ";" FILES "${FILES}")
foreach(pair ${FILES})
  string(FIND "${pair}" "=" eq)
  string(SUBSTRING "${pair}" 0 ${eq} name)
  math(EXPR from "${eq} + 1")
  string(SUBSTRING "${pair}" ${from} -1 path)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "const unsigned char file${index}[] = {\n${bytes}};\n")
  string(APPEND entries "    {\"${name}\", {file${index}, sizeof file${index}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from files outside the source tree at build time.
#include \"${HEADER}\"
#include <map>
namespace ${NAMESPACE} {
namespace {
${arrays}const std::map<std::string_view, std::span<const unsigned char>> table = {
${entries}};
}
std::span<const unsigned char> file(std::string_view name) {
    auto it = table.find(name);
    return it == table.end() ? std::span<const unsigned char>() : it->second;
}
}
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
