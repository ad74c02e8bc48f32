/*
 * Records vibration requests in one process-wide list, stamped with the current frame, and emits
 * each as an event.
 */
#include "platform/device/vibration.h"

#include <algorithm>

#include "platform/core/events.h"
#include "platform/core/log.h"

namespace lv::Vibration {

namespace {
std::vector<Call>& calls() {
    static std::vector<Call> c;
    return c;
}
} // namespace

void vibrate(std::int64_t milliseconds, int amplitude, bool cancel) {
    milliseconds = std::max<std::int64_t>(milliseconds, 0);
    // An explicit amplitude of 0 becomes 1 and 300 becomes 255, while DefaultAmplitude passes
    // through unclamped.
    if (amplitude != DefaultAmplitude) amplitude = std::clamp(amplitude, 1, 255);
    std::int64_t frame = 0;
    double time = 0;
    Log::readClock(frame, time);
    calls().push_back({milliseconds, amplitude, cancel, frame});
    Events::emit("vibrate", {{"ms", milliseconds}, {"amplitude", amplitude}, {"cancel", cancel}});
}

const std::vector<Call>& history() {
    return calls();
}

void clearHistory() {
    calls().clear();
}

} // namespace lv::Vibration
