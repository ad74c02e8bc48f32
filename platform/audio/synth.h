// The game's sounds, made in code: each named clip becomes mono samples in -1..1.
#pragma once

#include <string_view>
#include <vector>

namespace lv::audio {

inline constexpr int SampleRate = 44100;

// The samples of a clip by name: the seamless loops "mower_engine" (one second), "music_start" and
// "music_level" (8 s each); the one-shots "grass_cut", "box_made", "load_full", "sell", "coin_clink",
// "sale_done", "upgrade", "refused", "skin_bought", "skin_select", "win", "splash", "click". Any other
// name gives a short soft blip, so a new clip is still heard. One-shots start and end at zero.
std::vector<float> synthesise(std::string_view clip, int rate = SampleRate);

} // namespace lv::audio
