// The game's answers to the player: a sound and a motion for each action, within the frame.
#pragma once

#include "platform/audio/audio_source.h"
#include "platform/core/core.h"
#include "platform/ui/ui.h"

namespace game::feedback {

inline constexpr float PopAmount = 0.25f;   // a pop swells the scale by a quarter
inline constexpr float PopTime = 0.2f;      // seconds
inline constexpr float PressAmount = -0.1f; // a press dips the button
inline constexpr float PressTime = 0.15f;
inline constexpr float ShakeAmplitude = 12; // pixels
inline constexpr float ShakeTime = 0.35f;
inline constexpr float NoteTime = 1.2f; // a refusal's note stays this long

// A one-shot of clip on the object's audio source; nothing when it has none.
void sound(lv::GameObject& where, const char* clip, float length);
// An action's own click (the shop's) on source, unless a clip of its name has been played in this
// frame already: the press that led to the action has clicked, and a press clicks once.
void actionClick(lv::AudioSource& source, const lv::AudioClip& clip);
// The scale swells and comes back.
void pop(lv::Transform& what, float amount = PopAmount, float duration = PopTime);

// Every button's answer to a press: a dip of its scale and a click.
void press(lv::Button& button);
// A refused press: the button shakes, a low buzz, and the note under it shows for a moment.
void refuse(lv::Button& button, lv::GameObject* note);
// Makes button answer its presses (and a refused one with a shake), with an audio source for them.
void answerPresses(lv::Button& button);

} // namespace game::feedback
