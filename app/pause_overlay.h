// The "Paused" overlay shown while the game is paused (the window's focus lost): a modal panel on the
// highest layer of the game's UI, drawn over the frozen picture, with a hint that a click resumes.
#pragma once

#include "platform/core/engine.h"

namespace app {

inline constexpr const char* PausedOverlayName = "Paused";

// Makes the overlay when none is shown.
void showPausedOverlay(lv::Engine& engine);
// Hides it and has it destroyed with the next frame.
void hidePausedOverlay(lv::Engine& engine);

} // namespace app
