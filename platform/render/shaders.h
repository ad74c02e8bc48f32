// Shader sources built into the binary from the source tree's .comp, .vert and .frag files.
#pragma once

#include <string_view>

namespace lv::shaders {
// The text of the file at path relative to the source root ("coverage/coverage.comp"); empty if none.
std::string_view source(std::string_view path);
} // namespace lv::shaders
