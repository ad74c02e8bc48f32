// The notification icons built into the binary at build time: "icon_small" (white on clear, 96 px)
// and "icon_large" (the game's icon, 256 px), as PNG files.
#pragma once

#include <span>
#include <string_view>

namespace lv::sdk::notifications::icons {
// The bytes of the icon of that resource name; empty if none was built in.
std::span<const unsigned char> file(std::string_view name);
} // namespace lv::sdk::notifications::icons
