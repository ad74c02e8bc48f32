// The clips the mixer plays, as the game hands them down: how each is made (mono samples in -1..1),
// how loud it sits in the mix, and whether it is music (ducked under the effects). Until the game
// hands its sounds down, every clip is silent.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace lv::audio {

inline constexpr int SampleRate = 44100;

struct Sounds {
    std::function<std::vector<float>(std::string_view clip, int rate)> make;
    std::function<float(std::string_view clip)> gain;
    std::function<bool(std::string_view clip)> music;
};

void setSounds(Sounds sounds);
std::vector<float> synthesise(std::string_view clip, int rate = SampleRate);
float clipGain(std::string_view clip);
bool isMusic(std::string_view clip);

} // namespace lv::audio
