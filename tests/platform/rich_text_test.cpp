// Rich-text tags of labels (suite RichText).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/rich_text.h"

using lv::Vec4;
using lv::ui::parseColor;
using lv::ui::parseRichText;
using lv::ui::TextRun;
using lv::ui::TextStyle;

namespace {

constexpr Vec4 White{1, 1, 1, 1};
constexpr Vec4 Red{1, 0, 0, 1};
constexpr Vec4 Lime{0, 1, 0, 1};
constexpr Vec4 Yellow{1, 1, 0, 1};
// The table cases start from this style. The defaults of run() repeat its white, 30 and not bold,
// so changing one without the other breaks each case that leaves the style out.
const TextStyle Base{White, 30, false};

TextRun run(std::string text, Vec4 color = White, float size = 30, bool bold = false) {
    return {std::move(text), {color, size, bold}};
}

// Turns runs into one string, so that a failed comparison prints both lists in readable form. Red
// bold "x" of size 20 becomes [x|1.000000,0.000000,0.000000,1.000000|20.000000|b]. The six
// decimals of {:f} also mean that smaller differences do not count.
std::string show(const std::vector<TextRun>& runs) {
    std::string s;
    for (const TextRun& r : runs) {
        s += fmt::format("[{}|{:f},{:f},{:f},{:f}|{:f}{}]", r.text, r.style.color.x, r.style.color.y,
                         r.style.color.z, r.style.color.w, r.style.size, r.style.bold ? "|b" : "");
    }
    return s;
}

// One input with the runs it must give. `what` only labels the failure message.
struct Case {
    const char* what;
    const char* text;
    std::vector<TextRun> runs;
};

} // namespace

TEST(RichText, TagsAreReadNestedUnclosedUnknownAndMalformed) {
    // Two rules run through the table. A tag that is not accepted stays in the text, brackets
    // included, and leaves the style alone. Neighbouring runs of equal style are expected as one:
    // in "a<b></b>b" the empty bold pair adds nothing, so the result is the single run "ab". Sizes
    // show their bounds by pairs: 500 is taken, while 501, 0 and -3 stay text.
    const Case cases[] = {
        {"plain", "Level 1", {run("Level 1")}},
        {"empty", "", {}},
        {"bold", "a<b>b</b>c", {run("a"), run("b", White, 30, true), run("c")}},
        {"a colour by name", "<color=red>hot</color> cold", {run("hot", Red), run(" cold")}},
        {"a colour as #RRGGBB", "<color=#00FF00>go</color>", {run("go", Lime)}},
        {"lower-case hex", "<color=#ffff00>y</color>", {run("y", Yellow)}},
        {"a colour as #RRGGBBAA", "<color=#FF000000>gone</color>", {run("gone", {1, 0, 0, 0})}},
        {"size", "<size=12>s</size><size=40.5>L</size>", {run("s", White, 12), run("L", White, 40.5f)}},
        {"nested",
         "<color=red>r<b>rb<size=20>rbs</size>rb</b>r</color>p",
         {run("r", Red), run("rb", Red, 30, true), run("rbs", Red, 20, true), run("rb", Red, 30, true),
          run("r", Red), run("p")}},
        {"the same tag nested",
         "<size=20>a<size=40>b</size>c</size>d<b><b>e</b>f</b>g",
         {run("a", White, 20), run("b", White, 40), run("c", White, 20), run("d"), run("ef", White, 30, true),
          run("g")}},
        {"a closing tag ends the innermost of its kind",
         "<b><color=red>x</b>y</color>z",
         {run("x", Red, 30, true), run("y", Red), run("z")}},
        {"unclosed tags last to the end",
         "240 <color=yellow>/ <b>1700",
         {run("240 "), run("/ ", Yellow), run("1700", Yellow, 30, true)}},
        {"a tag at the very end", "end<b>", {run("end")}},
        {"runs of one style join", "a<b></b>b<b>c</b><b>d</b>", {run("ab"), run("cd", White, 30, true)}},
        {"an unknown tag is text", "<i>x</i>", {run("<i>x</i>")}},
        {"tags are lower case", "<B>x</B>", {run("<B>x</B>")}},
        {"an unknown tag among known ones", "<b>a<u>b</u></b>", {run("a<u>b</u>", White, 30, true)}},
        {"a stray closing tag is text", "x</b>y</color></size>", {run("x</b>y</color></size>")}},
        {"a closing tag with a value is text", "<b>x</b=1>", {run("x</b=1>", White, 30, true)}},
        {"a tag with a value it does not take", "<b=1>x", {run("<b=1>x")}},
        {"a blank inside the brackets", "< b>x</ b>", {run("< b>x</ b>")}},
        {"no closing bracket", "<b", {run("<b")}},
        {"a lone bracket", "a < b > c", {run("a < b > c")}},
        {"a bracket before a tag", "<<b>x", {run("<"), run("x", White, 30, true)}},
        {"a tag cut by a bracket", "<color=<b>red>", {run("<color="), run("red>", White, 30, true)}},
        {"a colour with too few digits", "<color=#12345>x", {run("<color=#12345>x")}},
        {"a colour with too many digits", "<color=#123456789>x", {run("<color=#123456789>x")}},
        {"a colour with a bad digit", "<color=#GG0000>x", {run("<color=#GG0000>x")}},
        {"an unknown colour name", "<color=nope>x", {run("<color=nope>x")}},
        {"an empty colour", "<color=>x<color>y", {run("<color=>x<color>y")}},
        {"a size of zero", "<size=0>x", {run("<size=0>x")}},
        {"a negative size", "<size=-3>x", {run("<size=-3>x")}},
        {"a size that is no number", "<size=abc>x<size=12px>y", {run("<size=abc>x<size=12px>y")}},
        {"an exponent", "<size=1e3>x", {run("<size=1e3>x")}},
        {"a bare fraction", "<size=.5>x<size=5.>y", {run("<size=.5>x<size=5.>y")}},
        {"a size out of range", "<size=501>x<size=500>y", {run("<size=501>x"), run("y", White, 500)}},
        {"text in UTF-8 passes through", "<b>é→</b>", {run("é→", White, 30, true)}},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after one fails.
    for (const Case& c : cases)
        EXPECT_EQ(show(parseRichText(c.text, Base)), show(c.runs)) << c.what << ": " << c.text;
}

TEST(RichText, ATagsColourTakesTheLabelsAlphaAndTheLabelsStyleIsTheStart) {
    const TextStyle faded{{0.2f, 0.4f, 0.6f, 0.5f}, 18, false};
    // The tag's alpha is multiplied by the label's and does not replace it: hex 80 is 128, so 0.5
    // * 128 / 255 gives about 0.251.
    const std::vector<TextRun> runs = parseRichText("a<color=#FF000080>b</color>", faded);
    // The checks below index the runs, so a wrong count has to end the test here.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].style, faded);
    EXPECT_FLOAT_EQ(runs[1].style.color.w, 0.5f * 128 / 255);
    // Red is 1 and not 0.2, because the colour itself is replaced and only the alpha is combined.
    // The size, which the tag does not mention, stays 18.
    EXPECT_EQ(runs[1].style.color.x, 1);
    EXPECT_EQ(runs[1].style.size, 18);

    // Bold comes from the label here, not from a tag, so the closing tag has nothing to end and
    // must not switch it off.
    const std::vector<TextRun> bold = parseRichText("x</b>", {White, 30, true});
    ASSERT_EQ(bold.size(), 1u);
    EXPECT_TRUE(bold[0].style.bold) << "a bold label stays bold; the stray tag shows";
    EXPECT_EQ(bold[0].text, "x</b>");
}

TEST(RichText, ColoursByNameAndByDigits) {
    // Channels are expected as byte / 255, so orange's green of 165 is about 0.647.
    EXPECT_EQ(parseColor("orange"), Vec4(1, 165 / 255.0f, 0, 1));
    EXPECT_EQ(parseColor("#80808080"), Vec4(128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 128 / 255.0f));
    EXPECT_EQ(parseColor("grey"), parseColor("gray"));
    EXPECT_EQ(parseColor("#000000"), parseColor("black"));
    // Each entry breaks one rule: no text, no digits, a capital, a trailing blank, a last digit
    // that is not hex, a missing #, and seven digits, which lies between the accepted six and
    // eight.
    for (const char* bad : {"", "#", "Red", "red ", "#12345g", "12345678", "#1234567"})
        EXPECT_FALSE(parseColor(bad).has_value()) << bad;
}
