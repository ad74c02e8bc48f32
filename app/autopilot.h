// The autopilot: plays the level through the same touch input as a finger. It cuts the nearest uncut
// grass until the mower is full, drives to the sell zone, stands while the boxes are sold, and goes on
// until the win panel shows. Its routes keep the mower's cutting volume off the water.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/session.h"

namespace app {

struct AutoplaySettings {
    double limitSeconds = 20 * 60; // of game time
    double progressEvery = 60;     // seconds between progress lines, besides one per sell run
    std::FILE* progress = stdout;  // where the progress lines and the summary go
};

struct AutoplayReport {
    enum class Outcome { Won, Lost, TimeUp, Quit };
    Outcome outcome = Outcome::TimeUp;
    double seconds = 0; // game time played
    std::int64_t frames = 0;
    int sellRuns = 0;
    int wallet = 0;
    int earned = 0;
    int boxes = 0;
};

// False with the reason when the scene is not a level (no mower, cutter or game manager).
bool autoplay(Session& session, const AutoplaySettings& settings, AutoplayReport& report, std::string& error);

std::string describe(const AutoplayReport& report);

} // namespace app
