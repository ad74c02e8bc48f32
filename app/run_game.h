// Runs the game, in every host: headless (no window, no sound; an offscreen picture when a screenshot
// is asked for) or in the window. It opens the log and event sinks, the picture, the GPU backend, the
// saved progress and the outside services, loads the start scene (build index 0), and from frame 0
// runs the script or the autopilot, or lets the player play in the window until it closes.
#pragma once

#include "app/options.h"

namespace app {

// Runs the game as the options say; returns the process exit status: 0 done (or won with --autoplay),
// 1 the autopilot did not win, the start scene never handed over to it or no window or GL context
// could be had, 2 bad input (a script, a file).
int runGame(const Options& options);

} // namespace app
