// The headless host's frame loop: the fixed step with nothing shown, and its time per frame.
#pragma once

#include <cstdint>

#include "app/presenter.h"
#include "app/session.h"

namespace app {

// Runs frames until the session has run goal frames from frame 0 or, with untilQuit, until the game
// quits; stops early when it quits.
void playFrames(Session& session, std::int64_t goal, bool untilQuit);
// Times every step of a session that no presenter watches.
void countSteps(Session& session, FrameStats& stats);
#ifdef __EMSCRIPTEN__
// The page's frames, from the browser's animation loop (app/web.cpp); never returns.
[[noreturn]] void playInBrowser(Session& session);
#endif

} // namespace app
