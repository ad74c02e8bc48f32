// TrueType files built into the binary at build time (the UI's font: "DejaVuSans.ttf" and
// "DejaVuSans-Bold.ttf").
#pragma once

#include <span>
#include <string_view>

namespace lv::fonts {
// The bytes of the file of that name; empty if none was built in.
std::span<const unsigned char> file(std::string_view name);
} // namespace lv::fonts
