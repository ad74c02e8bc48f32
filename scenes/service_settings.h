// The game's settings of the outside services (settings of the build): its ad unit ids, the test
// device id and the keyword of every ad request, the push application id, and the app's name on a
// shown notification. The hosts hand them down when the services open; --sdk options go over them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace game::scenes {

inline constexpr const char* AppName = "Lawnvale";

// NAME=VALUE pairs, as the defaults of those options for the run.
std::vector<std::pair<std::string, std::string>> serviceDefaults();

} // namespace game::scenes
