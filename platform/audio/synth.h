// The game's sounds, made in code: each named clip becomes mono samples in -1..1.
#pragma once

#include <string_view>
#include <vector>

namespace lv::audio {

inline constexpr int SampleRate = 44100;

// The samples of a clip by name: "mower_engine" (a seamless one-second loop), "grass_cut", "sell",
// "coin_clink", "click". Any other name gives a short soft blip, so a new clip is still heard.
std::vector<float> synthesise(std::string_view clip, int rate = SampleRate);

} // namespace lv::audio
