/*
 * Keeps the one Sounds value that setSounds replaces whole, and answers each query from it, with a
 * default where a function is empty: no samples, gain 1, not music.
 */
#include "platform/audio/sounds.h"

#include <utility>

namespace lv::audio {

namespace {
Sounds& handed() {
    static Sounds s;
    return s;
}
} // namespace

void setSounds(Sounds sounds) {
    handed() = std::move(sounds);
}

std::vector<float> synthesise(std::string_view clip, int rate) {
    return handed().make ? handed().make(clip, rate) : std::vector<float>{};
}

float clipGain(std::string_view clip) {
    return handed().gain ? handed().gain(clip) : 1.0f;
}

bool isMusic(std::string_view clip) {
    return handed().music && handed().music(clip);
}

} // namespace lv::audio
