// The device's vibration motor. Headless it only records; every call is also an event ("vibrate").
#pragma once

#include <cstdint>
#include <vector>

namespace lv {

namespace Vibration {
inline constexpr int DefaultAmplitude = -1;

struct Call {
    std::int64_t milliseconds;
    int amplitude; // 1..255, or DefaultAmplitude
    bool cancel;   // cancel a running vibration first
    std::int64_t frame;
};

void vibrate(std::int64_t milliseconds, int amplitude = DefaultAmplitude, bool cancel = false);
const std::vector<Call>& history();
void clearHistory();
} // namespace Vibration

} // namespace lv
