// The hosts' frame loop with a fixed step: headless (no window, no sound; an offscreen picture when a
// screenshot is asked for) or in the window. It opens the saved progress and the event stream, loads
// the start scene (build index 0), and once that has handed over to a game scene runs the script or
// the autopilot, or lets the player play in the window until it closes.
#pragma once

#include "app/options.h"

namespace app {

// Runs the game as the options say; returns the process exit status: 0 done (or won with --autoplay),
// 1 the autopilot did not win, the start scene never handed over or no window or GL context could be
// had, 2 bad input (a script, a file).
int runGame(const Options& options);

} // namespace app
