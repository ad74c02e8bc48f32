// The headless host: the frame loop with a fixed step, no window, no sound. It opens the saved progress
// and the event stream, loads the start scene (build index 0), and once that has handed over to a game
// scene runs the script or the autopilot.
#pragma once

#include "app/options.h"

namespace app {

// Runs the game as the options say; returns the process exit status: 0 done (or won with --autoplay),
// 1 the autopilot did not win or the start scene never handed over, 2 bad input (a script, a file).
int runHeadless(const Options& options);

} // namespace app
