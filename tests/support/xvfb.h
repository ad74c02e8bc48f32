// The game run in a window under Xvfb, for the tests of the window host.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "tests/support/run_process.h"

namespace lvtest {

inline bool haveXvfb() {
    return std::system("command -v xvfb-run >/dev/null 2>&1") == 0;
}

// The game under xvfb-run with args; the window's size is the default screen's.
inline ProcessResult runInXvfb(const std::vector<std::string>& args) {
    std::string command = "xvfb-run -a -s '-screen 0 1280x1024x24' " + shellQuote(LV_GAME_BINARY);
    for (const std::string& a : args)
        command += " " + shellQuote(a);
    return runCommand(command + " 2>&1");
}

} // namespace lvtest
