/*
 * Splits marked-up text into runs of one style, walking it once with a stack of open colours, a
 * stack of open sizes and a count of open bolds. Each plain piece is added with the style these
 * give at that moment, so a tag changes just what follows it. The three kinds are tracked apart
 * and may overlap without being nested. Whatever parseTag() does not recognise, and a closing tag
 * with nothing open, stays in the output as text.
 */
#include "platform/ui/rich_text.h"

#include <array>
#include <cctype>
#include <charconv>

#include "platform/core/compat.h"

namespace lv::ui {

namespace {

constexpr float MinSize = 1, MaxSize = 500;

struct NamedColor {
    std::string_view name;
    unsigned rgb;
};
// The count must match the entries: a spare slot would have an empty name and make parseColor()
// return black for an empty value.
constexpr std::array<NamedColor, 23> Names = {{
    {"aqua", 0x00ffff},    {"black", 0x000000},    {"blue", 0x0000ff},      {"brown", 0xa52a2a},
    {"cyan", 0x00ffff},    {"darkblue", 0x0000a0}, {"fuchsia", 0xff00ff},   {"green", 0x008000},
    {"grey", 0x808080},    {"gray", 0x808080},     {"lightblue", 0xadd8e6}, {"lime", 0x00ff00},
    {"magenta", 0xff00ff}, {"maroon", 0x800000},   {"navy", 0x000080},      {"olive", 0x808000},
    {"orange", 0xffa500},  {"purple", 0x800080},   {"red", 0xff0000},       {"silver", 0xc0c0c0},
    {"teal", 0x008080},    {"white", 0xffffff},    {"yellow", 0xffff00},
}};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<float> parseSize(std::string_view value) {
    // Digits with an optional fraction: no sign, exponent or unit.
    size_t dots = 0;
    // The cast matters: std::isdigit is undefined for a negative char, which bytes beyond ASCII
    // can be.
    for (char c : value) {
        if (c == '.')
            ++dots;
        else if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    // A dot needs digits on both sides: 12.5 passes, while .5 and 5. do not.
    if (value.empty() || dots > 1 || value.front() == '.' || value.back() == '.') return std::nullopt;
    float size = 0;
    const auto [end, ec] = lv::fromChars(value.data(), value.data() + value.size(), size);
    if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
    // Both limits are allowed. A size outside them, such as 0.5 or 501, is refused rather than
    // clamped, so its tag is shown as text.
    if (size < MinSize || size > MaxSize) return std::nullopt;
    return size;
}

// What a tag does, read from the text between < and >.
struct Tag {
    enum class Kind { Bold, Color, Size } kind;
    bool closing = false;
    Vec4 color{};
    float size = 0;
};

// Matches are exact, including case and spaces, so a capital B is no bold tag.
std::optional<Tag> parseTag(std::string_view body) {
    if (body == "b") return Tag{Tag::Kind::Bold};
    if (body == "/b") return Tag{Tag::Kind::Bold, true};
    if (body == "/color") return Tag{Tag::Kind::Color, true};
    if (body == "/size") return Tag{Tag::Kind::Size, true};
    constexpr std::string_view ColorKey = "color=", SizeKey = "size=";
    if (body.starts_with(ColorKey)) {
        const std::optional<Vec4> c = parseColor(body.substr(ColorKey.size()));
        if (!c) return std::nullopt;
        Tag t{Tag::Kind::Color};
        t.color = *c;
        return t;
    }
    if (body.starts_with(SizeKey)) {
        const std::optional<float> s = parseSize(body.substr(SizeKey.size()));
        if (!s) return std::nullopt;
        Tag t{Tag::Kind::Size};
        t.size = *s;
        return t;
    }
    return std::nullopt;
}

} // namespace

std::optional<Vec4> parseColor(std::string_view value) {
    if (value.starts_with('#')) {
        const std::string_view hex = value.substr(1);
        if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
        float channels[4] = {0, 0, 0, 1};
        // The length check above leaves an even count, so i + 1 is in range. For #ff8000 the
        // channels become 1, 128/255 and 0, and alpha keeps its preset 1.
        for (size_t i = 0; i < hex.size(); i += 2) {
            const int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            channels[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        return Vec4(channels[0], channels[1], channels[2], channels[3]);
    }
    for (const NamedColor& n : Names)
        if (n.name == value)
            return Vec4(static_cast<float>((n.rgb >> 16) & 0xff) / 255.0f,
                        static_cast<float>((n.rgb >> 8) & 0xff) / 255.0f,
                        static_cast<float>(n.rgb & 0xff) / 255.0f, 1.0f);
    return std::nullopt;
}

std::vector<TextRun> parseRichText(std::string_view text, const TextStyle& base) {
    std::vector<TextRun> runs;
    std::vector<Vec4> colors;
    std::vector<float> sizes;
    int bold = 0;
    const auto style = [&] {
        TextStyle s = base;
        // The tag's alpha multiplies the base alpha, so faded text stays faded: 0.5 on a base of
        // 0.5 gives 0.25. Only the innermost open colour counts.
        if (!colors.empty()) s.color = Vec4(Vec3(colors.back()), colors.back().w * base.color.w);
        if (!sizes.empty()) s.size = sizes.back();
        // Bold in the base style cannot be closed by a tag; the count only adds to it.
        s.bold = base.bold || bold > 0;
        return s;
    };
    const auto append = [&](std::string_view piece) {
        if (piece.empty()) return;
        const TextStyle s = style();
        // Equal neighbours are merged, so an empty bold pair between two letters still gives a
        // single run.
        if (!runs.empty() && runs.back().style == s)
            runs.back().text += piece;
        else
            runs.push_back({std::string(piece), s});
    };

    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find('<', i);
        if (open == std::string_view::npos) {
            append(text.substr(i));
            break;
        }
        // The text before the bracket is added first, while the style is still the one in force
        // there.
        append(text.substr(i, open - i));
        // A tag runs to the next '>' with no other '<' before it.
        const size_t close = text.find_first_of("<>", open + 1);
        // A bracket that is never closed, or meets another opening one first, is plain text. Only
        // that one character is passed over, so a real tag starting at the second bracket is still
        // found.
        if (close == std::string_view::npos || text[close] == '<') {
            append("<");
            i = open + 1;
            continue;
        }
        const std::optional<Tag> tag = parseTag(text.substr(open + 1, close - open - 1));
        // Stays false when a closing tag finds nothing open, because the break in the last branch
        // leaves the switch early.
        bool taken = false;
        if (tag) {
            switch (tag->kind) {
            case Tag::Kind::Bold:
                if (!tag->closing)
                    ++bold;
                else if (bold > 0)
                    --bold;
                else
                    break;
                taken = true;
                break;
            case Tag::Kind::Color:
                // Opening pushes and closing pops, so after a red part inside a blue one the text
                // turns blue again, not back to the base colour.
                if (!tag->closing)
                    colors.push_back(tag->color);
                else if (!colors.empty())
                    colors.pop_back();
                else
                    break;
                taken = true;
                break;
            case Tag::Kind::Size:
                if (!tag->closing)
                    sizes.push_back(tag->size);
                else if (!sizes.empty())
                    sizes.pop_back();
                else
                    break;
                taken = true;
                break;
            }
        }
        // The tag goes back in whole, brackets included, in the style in force around it.
        if (!taken) append(text.substr(open, close - open + 1));
        i = close + 1;
    }
    return runs;
}

} // namespace lv::ui
