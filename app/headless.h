// The headless host: the frame loop with a fixed step, no window, no sound.
#pragma once

#include "app/options.h"

namespace app {

// Runs the game as the options say; returns the process exit status.
int runHeadless(const Options& options);

} // namespace app
