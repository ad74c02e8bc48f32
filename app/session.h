// A game run by a host: the engine, the input feed every touch and key goes through, and the frame
// step that scripts and the autopilot advance. A window host watches every step to draw, take input
// and keep the pace; a host that can draw takes screenshots.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/input_feed.h"
#include "app/pause_overlay.h"
#include "platform/core/engine.h"

namespace app {

class Session {
public:
    // Turns on the UI's keyboard and pad focus (platform/ui/focus.h).
    explicit Session(lv::Engine& engine);

    lv::Engine& engine() { return engine_; }
    InputFeed& input() { return input_; }

    // One frame of the fixed step. A dependency check started during the frame is waited for, so
    // that what the worker thread reports lands in the frame that asked for it. Then the
    // immediate-mode interface is laid out (clicks queued before the frame are taken there), and
    // afterStep runs. While the game is suspended (engine.h) it is a host frame instead: the game does
    // not step and its time stands still, the device clock runs on by the step, afterStep runs.
    void step();
    // The app goes to the background or comes back (recorded as "background on|off"). Going there
    // ends a pause first: the background holds the game from then on.
    void setBackground(bool on);
    // The game pauses or resumes, with the "Paused" overlay over everything on screen (recorded as
    // "pause on|off"); no app-state logic runs. Ignored in the background.
    void setPaused(bool on);
    // Why the game cannot be played now, or empty: it is in the background or paused.
    std::string suspendedReason() const;
    bool quitting() const { return engine_.quitRequested() || (endFrame_ > 0 && frame() >= endFrame_); }
    // Ends the run at a frame (a script's --frames or --seconds): quitting() from then on.
    void endAtFrame(std::int64_t frame) { endFrame_ = frame; }
    double time() const { return engine_.clock().time; }
    std::int64_t frame() const { return engine_.clock().frameCount; }

    // Told after every frame; it must not change game state except through the input feed.
    std::function<void()> afterStep;
    // Draws the current frame into a PNG file; returns an empty text or the reason it failed. Unset
    // when the host cannot draw.
    std::function<std::string(const std::string& file)> screenshot;

private:
    lv::Engine& engine_;
    InputFeed input_;
    PausedOverlay pausedOverlay_;
    std::int64_t endFrame_ = 0;
};

} // namespace app
