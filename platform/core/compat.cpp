#include "platform/core/compat.h"

#include <cmath>
#include <cstdlib>

#include <fast_float/fast_float.h>
#include <fmt/format.h>

namespace lv {

namespace {

// Lays out the shortest digits libfmt gives ("{}": fixed or with an exponent) as std::to_chars does:
// the shorter of fixed and scientific, a whole number in fixed written out exactly.
template <class T> std::to_chars_result layOut(char* first, char* last, T value) {
    const std::string text = fmt::format("{}", value);
    const auto put = [&](const std::string& s) -> std::to_chars_result {
        if (static_cast<std::ptrdiff_t>(s.size()) > last - first) return {last, std::errc::value_too_large};
        std::memcpy(first, s.data(), s.size());
        return {first + s.size(), std::errc()};
    };
    size_t i = 0;
    std::string sign;
    if (i < text.size() && text[i] == '-') {
        sign = "-";
        ++i;
    }
    if (text.compare(i, std::string::npos, "inf") == 0 || text.compare(i, std::string::npos, "nan") == 0)
        return put(text);
    // The significant digits and the power of ten of the first one.
    std::string digits;
    int pointAt = -1; // digits before the point
    for (; i < text.size() && text[i] != 'e'; ++i) {
        if (text[i] == '.')
            pointAt = static_cast<int>(digits.size());
        else
            digits += text[i];
    }
    if (pointAt < 0) pointAt = static_cast<int>(digits.size());
    int exponent = i < text.size() ? std::atoi(text.c_str() + i + 1) : 0;
    size_t lead = 0;
    while (lead + 1 < digits.size() && digits[lead] == '0')
        ++lead;
    digits.erase(0, lead);
    pointAt -= static_cast<int>(lead);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    if (digits == "0") return put(sign + "0");
    const int power = exponent + pointAt - 1; // of the first digit
    const int n = static_cast<int>(digits.size());

    std::string scientific = sign + digits.substr(0, 1);
    if (n > 1) scientific += "." + digits.substr(1);
    const int magnitude = std::abs(power);
    scientific += fmt::format("{}{:02}", power < 0 ? "e-" : "e+", magnitude);

    std::string fixed = sign;
    if (power < 0)
        fixed += "0." + std::string(static_cast<size_t>(-power - 1), '0') + digits;
    else if (power + 1 > n)
        fixed = fmt::format("{:.0f}", value); // a whole number written out exactly, as printf's %f does
    else if (power + 1 == n)
        fixed += digits;
    else
        fixed += digits.substr(0, static_cast<size_t>(power + 1)) + "." +
                 digits.substr(static_cast<size_t>(power + 1));
    return put(fixed.size() <= scientific.size() ? fixed : scientific);
}

template <class T> std::from_chars_result parse(const char* first, const char* last, T& value) {
    T parsed{};
    const auto result = fast_float::from_chars(first, last, parsed);
    if (result.ec != std::errc()) return {result.ptr, result.ec};
    // As the standard's: a finite text that does not fit is out of range, and the value is left alone.
    if (std::isinf(parsed) || parsed == 0) {
        bool named = false, nonZero = false;
        for (const char* p = first; p != result.ptr; ++p) {
            if (*p == 'e' || *p == 'E') break;
            if (*p == 'i' || *p == 'I' || *p == 'n' || *p == 'N') named = true;
            if (*p >= '1' && *p <= '9') nonZero = true;
        }
        if (!named && nonZero) return {result.ptr, std::errc::result_out_of_range};
    }
    value = parsed;
    return {result.ptr, std::errc()};
}

} // namespace

std::to_chars_result toChars(char* first, char* last, double value) {
    return layOut(first, last, value);
}

std::to_chars_result toChars(char* first, char* last, float value) {
    return layOut(first, last, value);
}

std::to_chars_result toCharsFixed0(char* first, char* last, double value) {
    const std::string text = fmt::format("{:.0f}", value);
    if (static_cast<std::ptrdiff_t>(text.size()) > last - first) return {last, std::errc::value_too_large};
    std::memcpy(first, text.data(), text.size());
    return {first + text.size(), std::errc()};
}

std::string shortestText(double value) {
    char text[64];
    return std::string(text, toChars(text, text + sizeof text, value).ptr);
}

std::string shortestText(float value) {
    char text[64];
    return std::string(text, toChars(text, text + sizeof text, value).ptr);
}

std::from_chars_result fromChars(const char* first, const char* last, double& value) {
    return parse(first, last, value);
}

std::from_chars_result fromChars(const char* first, const char* last, float& value) {
    return parse(first, last, value);
}

} // namespace lv
