// A game run by the headless host: the engine, the input feed every touch and key goes through, and
// the frame step that scripts and the autopilot advance.
#pragma once

#include <cstdint>

#include "app/input_feed.h"
#include "platform/core/engine.h"

namespace app {

class Session {
public:
    explicit Session(lv::Engine& engine) : engine_(engine), input_(engine.input()) {}

    lv::Engine& engine() { return engine_; }
    InputFeed& input() { return input_; }

    // One frame of the fixed step. A dependency check started during the frame is waited for, so
    // that what the worker thread reports lands in the frame that asked for it.
    void step();
    bool quitting() const { return engine_.quitRequested(); }
    double time() const { return engine_.clock().time; }
    std::int64_t frame() const { return engine_.clock().frameCount; }

private:
    lv::Engine& engine_;
    InputFeed input_;
};

} // namespace app
