// The game's sounds, made in code: each named clip becomes mono samples in -1..1, with its place in
// the mix. registerSounds() hands them to the mixer.
#pragma once

#include <string_view>
#include <vector>

#include "platform/audio/sounds.h"

namespace game::scenes::sounds {

// The samples of a clip by name: the seamless loops "mower_engine" (one second), "music_start" and
// "music_level" (8 s each); the one-shots "grass_cut", "box_made", "load_full", "sell", "coin_clink",
// "sale_done", "upgrade", "refused", "skin_bought", "skin_select", "win", "splash", "click". Any other
// name gives a short soft blip, so a new clip is still heard. One-shots start and end at zero.
std::vector<float> synthesise(std::string_view clip, int rate = lv::audio::SampleRate);
// How loud each clip sits in the mix, so the engine's hum and the music stay under the other sounds.
float gain(std::string_view clip);
// The "music_*" clips.
bool isMusic(std::string_view clip);

void registerSounds();

} // namespace game::scenes::sounds
