/*
 * Splits text at blanks without copying: the returned views point into the caller's text, which
 * must outlive them. Only unquote returns a copy.
 */
#include "platform/core/text.h"

namespace lv::text {

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view nextWord(std::string_view& s) {
    s = trim(s);
    size_t end = 0;
    while (end < s.size() && !isSpace(s[end]))
        ++end;
    const std::string_view word = s.substr(0, end);
    s = trim(s.substr(end));
    return word;
}

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    // Testing the trimmed text keeps blanks alone from yielding an empty word.
    while (!trim(s).empty())
        out.push_back(nextWord(s));
    return out;
}

std::string unquote(std::string_view s) {
    // The size check keeps a lone quote from counting as both ends.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return std::string(s);
}

} // namespace lv::text
