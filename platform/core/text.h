// Words, trimming and strict numbers, read one way by every parser of outside text: the command line,
// scripts and the services' options and commands.
//   - a blank is a space, tab, carriage return, vertical tab or form feed (lines are split before);
//   - a number is the whole text in the C form of std::from_chars: no blanks around it, no leading
//     '+' unless asked for, and a floating-point number is finite.
#pragma once

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "platform/core/compat.h"

namespace lv::text {

inline bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s);
// The first word of s; s keeps the trimmed rest.
std::string_view nextWord(std::string_view& s);
std::vector<std::string_view> words(std::string_view s);
// The text between a pair of double quotes round it, else the text itself.
std::string unquote(std::string_view s);

enum class Plus { Refused, Allowed }; // a leading '+' on a number

template <class T> bool parseNumber(std::string_view text, T& out, Plus plus = Plus::Refused) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
    if (plus == Plus::Allowed && !text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    T value{};
    const auto [ptr, ec] = lv::fromChars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) return false;
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(value)) return false;
    out = value;
    return true;
}

} // namespace lv::text
