// What the browser build's standard library (libc++ 13) lacks, the same on every build: <coroutine>
// in std, a bit cast, and floating-point text. Numbers are written by libfmt (the shortest text that
// reads back, laid out as std::to_chars lays it out) and read by fast_float, so a number's text is the
// same natively and in the browser.
#pragma once

#include <charconv>
#include <string>
#include <system_error>
#include <type_traits>

#if defined(__EMSCRIPTEN__) && !__has_include(<coroutine>)
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
} // namespace std
#else
#include <coroutine>
#endif

namespace lv {

template <class To, class From> constexpr To bitCast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
                  std::is_trivially_copyable_v<From>);
    return __builtin_bit_cast(To, from);
}

// The shortest text that reads back as the same number, as std::to_chars(first, last, value) writes it:
// fixed or scientific, whichever is shorter ("1e+10", "0.1", "123456"). NaN and infinities as "nan",
// "inf", "-inf".
std::to_chars_result toChars(char* first, char* last, double value);
std::to_chars_result toChars(char* first, char* last, float value);
// The value rounded to whole units, as fixed digits ("12", "-3").
std::to_chars_result toCharsFixed0(char* first, char* last, double value);
std::string shortestText(double value);
std::string shortestText(float value);

// Reads a number as std::from_chars(first, last, value) does (general format: no leading '+', no
// "0x"); an out-of-range number is std::errc::result_out_of_range.
std::from_chars_result fromChars(const char* first, const char* last, double& value);
std::from_chars_result fromChars(const char* first, const char* last, float& value);
template <class T>
requires std::is_integral_v<T> std::from_chars_result fromChars(const char* first, const char* last,
                                                                T& value) {
    return std::from_chars(first, last, value);
}

} // namespace lv
