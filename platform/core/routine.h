// Routines: C++20 coroutines that wait scaled seconds, unscaled seconds or one frame.
//
//   lv::Routine blink() {
//       co_await lv::WaitSeconds{0.5f};
//       co_await lv::NextFrame{};
//   }
//   startRoutine(blink());
#pragma once

#include "platform/core/compat.h"
#include <exception>
#include <utility>

namespace lv {

// Names one started routine, for stopping it; 0 names none.
using RoutineId = unsigned long long;

struct WaitSeconds {
    float seconds;
};
struct WaitUnscaledSeconds {
    float seconds;
};
struct NextFrame {};

class Routine {
public:
    enum class Wait { None, Scaled, Unscaled, Frame };

    struct promise_type {
        Wait wait = Wait::None;
        double until = 0;  // time at which a seconds wait ends
        float seconds = 0; // requested wait, turned into `until` by the engine
        std::exception_ptr error;
        bool resuming = false; // running now: a stop waits until it suspends
        bool stopped = false;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        std::suspend_always await_transform(WaitSeconds w) {
            wait = Wait::Scaled;
            seconds = w.seconds;
            return {};
        }
        std::suspend_always await_transform(WaitUnscaledSeconds w) {
            wait = Wait::Unscaled;
            seconds = w.seconds;
            return {};
        }
        std::suspend_always await_transform(NextFrame) {
            wait = Wait::Frame;
            return {};
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    Handle release() { return std::exchange(handle_, {}); }

private:
    Handle handle_;
};

} // namespace lv
