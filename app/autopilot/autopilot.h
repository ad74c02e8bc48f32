// The autopilot: plays the level through the same touch input as a finger (or the keys), from the
// first frame. While
// the start scene shows it waits, pressing "Play" when such a button shows; while a full-screen ad
// shows it waits. In the level it cuts the nearest uncut grass until the mower is full, drives to the
// sell zone, stands while the boxes are sold, and goes on until the win panel shows. Its routes keep
// the mower's cutting volume off the water. The only host code that knows the game.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "app/session.h"

namespace app {

struct AutoplaySettings {
    double limitSeconds = 20 * 60; // of game time
    double progressEvery = 60;     // seconds between progress lines, besides one per sell run
    std::FILE* progress = stdout;  // where the progress lines and the summary go
    // Whether the game has reached the scene to play: the start scene has handed over (and a scene
    // asked for has loaded). Unset: at once.
    std::function<bool()> gameReady;
    double bootLimitSeconds = 60; // of game time for the start scene to hand over
    // Plays with the keys alone: W A S D drive, Tab and Enter press Play (platform/ui/focus.h).
    bool keys = false;
};

struct AutoplayReport {
    enum class Outcome { Won, Lost, TimeUp, Quit, NotStarted };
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
