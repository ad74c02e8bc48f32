// The device clock: the device's own date and time, separate from game time.
#include <chrono>
#include <mutex>

#include "platform/sdk/hub.h"

namespace lv::sdk {

namespace {

struct ClockState {
    std::mutex mutex;
    double now = 0;
    // False until the first read or set; now holds no usable time before that.
    bool set = false;
};
ClockState& deviceClock() {
    static ClockState c;
    return c;
}

} // namespace

double hub::systemSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

namespace DeviceClock {
// The first read takes the system's time and keeps it. Later reads return that same value, so the
// clock moves only through set and advance.
double now() {
    std::lock_guard lock(deviceClock().mutex);
    if (!deviceClock().set) {
        deviceClock().now = hub::systemSeconds();
        deviceClock().set = true;
    }
    return deviceClock().now;
}
void set(double seconds) {
    std::lock_guard lock(deviceClock().mutex);
    deviceClock().now = seconds;
    deviceClock().set = true;
}
void advance(double seconds) {
    // Read before locking, since now() takes the same non-recursive mutex; it also starts a clock
    // not yet read. After set(100), advance(50) leaves 150.
    const double base = now();
    std::lock_guard lock(deviceClock().mutex);
    deviceClock().now = base + seconds;
}
} // namespace DeviceClock

} // namespace lv::sdk
