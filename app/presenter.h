// What a host shows of a run: the window (picture, sound, the player's input, the pace of the clock)
// or an offscreen picture for screenshots without one. A presenter is made before the engine, with its
// GL context current, so the GPU backend is picked on that context before any scene loads; it outlives
// the engine and the GPU backend.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "app/options.h"
#include "app/session.h"

namespace lv::gl {
class PassTimer;
class View;
} // namespace lv::gl

namespace app {

// Time spent per frame: the simulation's steps, and drawing (with the swap).
class FrameStats {
public:
    void stepStarted();
    void stepFinished();
    void drawStarted();
    void drawFinished();
    void print(std::FILE* out, const char* host) const;
    const lv::gl::PassTimer* passes = nullptr; // the drawing's split by pass, when timed

private:
    static double now();
    double stepStart_ = 0, drawStart_ = 0, first_ = -1, last_ = 0;
    double stepSeconds_ = 0, drawSeconds_ = 0;
    long steps_ = 0, draws_ = 0;
};

class Presenter {
public:
    virtual ~Presenter() = default;
    // Hooks the session's steps and screenshots.
    virtual void attach(Session& session) = 0;
    // Unhooks before the session goes.
    virtual void detach(Session& session) {
        session.afterStep = nullptr;
        session.screenshot = nullptr;
    }
    // Whether the run lasts until the player closes the window when nothing else limits it.
    virtual bool playsUntilClosed() const { return false; }
    virtual const FrameStats& stats() const = 0;
};

// The renderer on the current GL context, its passes timed into stats when the run asks for it
// (--stats); null with the reason ("the renderer cannot start: ...") when it cannot start.
std::unique_ptr<lv::gl::View> startView(const Options& options, FrameStats& stats, std::string& error);

// The SDL window with its GL context, renderer and mixer; null with the reason when it cannot open.
std::unique_ptr<Presenter> openWindow(const Options& options, std::string& error);
// A headless GL context with an offscreen framebuffer, for screenshots; null with the reason.
std::unique_ptr<Presenter> openOffscreen(const Options& options, std::string& error);

} // namespace app
