/*
 * Subtracts frame time, shows the result as text and fill, then handles expiry by zeroing the
 * count and scheduling the refill.
 */
#include "frontend/Timer.h"

#include <cmath>
#include <string>

namespace game {

namespace {

// Whole seconds, truncated toward zero: 2.7 shows 2, -0.3 shows 0.
std::string wholeSeconds(float seconds) {
    if (std::isnan(seconds)) return "0";
    // Bounded to 1e15 either way because casting a float outside long long's range is undefined.
    const double whole = std::trunc(lv::math::clamp(seconds, -1e15f, 1e15f));
    return std::to_string(static_cast<long long>(whole));
}

} // namespace

void Timer::start() {
    Instance = this;
}

void Timer::update() {
    time -= lv::Time::deltaTime();
    timerText->text = wholeSeconds(time);
    fill->setFillAmount(time / max);
    if (time < 0) {
        time = 0;
        invoke(&Timer::smalltimereset, ResetDelay);
    }
}

void Timer::smalltimereset() {
    time = ResetTime;
}

} // namespace game
