// The one guard for code that runs on the engine's behalf and must not stop it (a component's
// callback, a button's click, a script's call, a service's callback, a tween's completion): whatever
// it throws, a std::exception or anything else, becomes one error line and the caller goes on.
// The line reads "Exception in <where>: <what>" ("unknown exception" for what is no std::exception).
#pragma once

#include <exception>
#include <string_view>

namespace lv {

// Writes the guard's error line.
void logException(std::string_view where, std::string_view what);

// Runs f; false when it threw, after failed(what) has written the line.
template <class F, class Failed> bool guardWith(F&& f, Failed&& failed) {
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        failed(std::string_view(e.what()));
    } catch (...) {
        failed(std::string_view("unknown exception"));
    }
    return false;
}

// Runs f; false when it threw, after the line "Exception in <where>: <what>".
template <class F> bool guard(std::string_view where, F&& f) {
    return guardWith(f, [where](std::string_view what) { logException(where, what); });
}

} // namespace lv
