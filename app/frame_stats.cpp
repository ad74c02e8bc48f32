/*
 * Times simulation steps and draws, then prints their averages. Each started call must precede its
 * finished call, which adds the time since the stored start. Wall time runs from the first step's
 * start to the latest finish of either kind.
 */
#include <chrono>

#include "app/presenter.h"
#include "platform/render/gl/scene_renderer.h"

namespace app {

double FrameStats::now() {
    using namespace std::chrono;
    // A steady clock, so setting the system time cannot distort the differences.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void FrameStats::stepStarted() {
    stepStart_ = now();
    // A negative first_ means no step has started yet.
    if (first_ < 0) first_ = stepStart_;
}

void FrameStats::stepFinished() {
    last_ = now();
    stepSeconds_ += last_ - stepStart_;
    ++steps_;
}

void FrameStats::drawStarted() {
    drawStart_ = now();
}

void FrameStats::drawFinished() {
    last_ = now();
    drawSeconds_ += last_ - drawStart_;
    ++draws_;
}

void FrameStats::print(std::FILE* out, const char* host) const {
    const double wall = first_ < 0 || last_ < first_ ? 0 : last_ - first_;
    const double stepMs = steps_ ? 1000 * stepSeconds_ / static_cast<double>(steps_) : 0;
    const double drawMs = draws_ ? 1000 * drawSeconds_ / static_cast<double>(draws_) : 0;
    // The unpaced rate leaves out waiting between frames: 4 ms a step and 6 ms a draw give 100.
    std::fprintf(out,
                 "stats: %s: %ld frames simulated, %ld drawn in %.2f s: %.1f frames drawn a second; "
                 "simulation %.2f ms a frame, drawing %.2f ms a frame; %.0f frames a second if unpaced\n",
                 host, steps_, draws_, wall, wall > 0 ? static_cast<double>(draws_) / wall : 0.0, stepMs,
                 drawMs, stepMs + drawMs > 0 ? 1000 / (stepMs + drawMs) : 0.0);
    if (!passes || passes->frames() == 0) return;
    // The passes of the sampled frames; what drawing takes beyond them is the swap.
    using lv::gl::PassTimer;
    double timed = 0;
    std::fprintf(out, "stats: %s: draw passes (%ld frames sampled):", host, passes->frames());
    for (int p = 0; p < PassTimer::Count; ++p) {
        const double ms = passes->milliseconds(static_cast<PassTimer::Pass>(p));
        timed += ms;
        std::fprintf(out, "%s %s %.2f ms", p ? "," : "", PassTimer::name(static_cast<PassTimer::Pass>(p)),
                     ms);
    }
    // The passes average the sampled frames but drawMs averages all draws, so the difference can
    // fall below zero and is then shown as 0.
    std::fprintf(out, "; swap and the rest %.2f ms\n", drawMs > timed ? drawMs - timed : 0.0);
}

} // namespace app
