// Rich text in labels: a label keeps its text with the tags in it, and drawing and measuring read it
// as runs of one style each.
//
// Tags: <b>...</b> bold; <color=#RRGGBB>, <color=#RRGGBBAA> or <color=name>...</color>; <size=N>...</size>
// with N in pixels (1 to 500). Tags nest; a closing tag ends the innermost open tag of its kind. An
// unclosed tag lasts to the end of the text. A tag that is unknown or malformed, and a closing tag
// with nothing of its kind open, is shown as text. A tag's colour takes the label's alpha times its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/math.h"

namespace lv::ui {

struct TextStyle {
    Vec4 color{1, 1, 1, 1};
    float size = 32; // pixels
    bool bold = false;
    bool operator==(const TextStyle&) const = default;
};

struct TextRun {
    std::string text; // UTF-8, tags taken out
    TextStyle style;
    bool operator==(const TextRun&) const = default;
};

// The text's runs, starting from the label's own style; neighbours of one style are joined.
std::vector<TextRun> parseRichText(std::string_view text, const TextStyle& base);

// A colour by the names labels use ("red", "yellow", ...) or as #RRGGBB / #RRGGBBAA; none if neither.
std::optional<Vec4> parseColor(std::string_view value);

} // namespace lv::ui
