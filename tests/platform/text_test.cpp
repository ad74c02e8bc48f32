// The UI's font and the layout of label text (suite Text), and text drawn by the UI renderer on a
// surfaceless GL context (suite TextPixels).
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/render/gl/context.h"
#include "platform/render/gl/font.h"
#include "platform/render/gl/ui_renderer.h"
#include "platform/ui/ui.h"

namespace font = lv::gl::font;
using lv::Vec2;
using lv::Vec4;
using lv::gl::UiRenderer;

namespace {

constexpr Vec4 White{1, 1, 1, 1};

// The glyph quads of a text as the renderer lays them out: six vertices each.
struct Quad {
    // Opposite corners of the quad, with y growing upwards. They enclose the glyph's padding as
    // well as its ink.
    Vec2 lo, hi;
    Vec4 color;
    // The font size in pixels after size tags and the label's scale are applied.
    float size;
    bool greyed;
};

// Lays text out on a renderer that was never given a GL context: addText only fills the vertex
// list, so these tests need no GPU. The box starts at min, and align is 0 for left, 1 for centre
// and 2 for right.
std::vector<Quad> layout(const std::string& text, Vec2 min, Vec2 size, float fontSize, int align = 1,
                         Vec4 color = White, bool greyed = false, float scale = 1) {
    UiRenderer r;
    r.addText(text, min, size, fontSize, align, color, greyed, scale);
    std::vector<Quad> quads;
    const auto& v = r.vertices();
    // Written as i + 5 < size so that an empty list ends the loop at once; size() - 5 would wrap
    // round, being unsigned.
    for (size_t i = 0; i + 5 < v.size(); i += 6) {
        EXPECT_EQ(static_cast<int>(v[i].shape.x), static_cast<int>(UiRenderer::Shape::Glyph));
        // Vertices 0 and 2 of the six are the diagonal corners. The colour, size and grey flag are
        // read from the first vertex alone.
        quads.push_back({v[i].position, v[i + 2].position, v[i].color, v[i].shape.y, v[i].fill.w > 0.5f});
    }
    return quads;
}

// The distinct bottom edges of the quads, rounded: one per line for text of capitals.
std::vector<int> baselines(const std::vector<Quad>& quads) {
    std::vector<int> rows;
    for (const Quad& q : quads)
        rows.push_back(static_cast<int>(std::lround(q.lo.y)));
    // std::unique drops only neighbouring duplicates, so the rows have to be sorted first. The
    // result therefore runs from the lowest line on screen to the highest.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

} // namespace

// ---------------------------------------------------------------- font

TEST(Text, Utf8DecodesAndMalformedBytesReadAsReplacements) {
    // Malformed input never stops the decoder. In the cases below each bad byte yields one U+FFFD,
    // and decoding resumes at the next byte.
    EXPECT_EQ(font::decode("Az"), U"Az");
    EXPECT_EQ(font::decode("é→😀"), std::u32string({0xE9, 0x2192, 0x1F600}));
    EXPECT_EQ(font::decode("\x80x"), U"\uFFFDx") << "a lone continuation byte";
    EXPECT_EQ(font::decode("a\xC3"), U"a\uFFFD") << "cut off at the end";
    // The bracket is kept: a byte that cannot continue the sequence is read again as a character
    // of its own.
    EXPECT_EQ(font::decode("\xC3("), U"\uFFFD(") << "a sequence broken by an ASCII byte";
    EXPECT_EQ(font::decode("\xC0\xAF"), U"\uFFFD\uFFFD") << "an overlong slash";
    // The three bytes would spell U+D800, which UTF-8 forbids, so none of them is accepted as part
    // of a character.
    EXPECT_EQ(font::decode("\xED\xA0\x80"), U"\uFFFD\uFFFD\uFFFD") << "a surrogate";
    // These four bytes would give 0x110000, one more than the last code point.
    EXPECT_EQ(font::decode("\xF4\x90\x80\x80"), U"\uFFFD\uFFFD\uFFFD\uFFFD") << "past U+10FFFF";
    EXPECT_EQ(font::decode("\xFF"), U"\uFFFD");
}

TEST(Text, TheBuiltInFacesMeasureLikeDejaVuSans) {
    std::string error;
    ASSERT_TRUE(font::loaded(error)) << error;
    // Metrics and widths are in ems, so a caller multiplies them by the font size in pixels. The
    // descent is negative, being below the baseline.
    const font::Metrics m = font::metrics(font::Face::Regular);
    EXPECT_NEAR(m.ascent, 0.928f, 0.01f);
    EXPECT_NEAR(m.descent, -0.236f, 0.01f);
    EXPECT_GT(font::width("Level 1", font::Face::Bold), font::width("Level 1") * 1.05f) << "bold is wider";
    EXPECT_LT(font::kerning(font::Face::Regular, 'A', 'V'), 0) << "A and V close up";
    // The width of a string includes kerning, so a pair that closes up measures less than its two
    // letters apart.
    EXPECT_LT(font::width("AV"), font::width("A") + font::width("V"));
    EXPECT_EQ(font::width(""), 0);
    EXPECT_NEAR(font::width("0123456789") / 10, font::width("0"), 1e-6f) << "figures share one width";

    const font::Glyph& blank = font::glyph(font::Face::Regular, ' ');
    EXPECT_GT(blank.advance, 0.2f);
    EXPECT_EQ(blank.aw, 0) << "a blank has no ink";
    const font::Glyph& h = font::glyph(font::Face::Regular, 'H');
    EXPECT_GT(h.aw, 0);
    // The glyph's box has Spread texels of padding on both sides of the ink. Dividing by BakeEm,
    // the texels in one em, turns that into ems.
    EXPECT_NEAR(h.y1 - h.y0, 0.73f + 2 * font::Spread / font::BakeEm, 0.03f) << "cap height and padding";
    // The box in ems and the rectangle in the atlas must agree, or glyphs would be drawn
    // stretched.
    EXPECT_NEAR(h.x1 - h.x0, static_cast<float>(h.aw) / font::BakeEm, 1e-6f);

    // Every printable ASCII character and a few the HUD may use have ink of their own in both faces.
    const font::Glyph q[] = {font::glyph(font::Face::Regular, '?'), font::glyph(font::Face::Bold, '?')};
    std::u32string wanted = U"×é€→✓■";
    for (char32_t c = '!'; c <= '~'; ++c)
        wanted.push_back(c);
    // A missing character borrows the question mark's place in the atlas, so comparing ax and ay
    // with those of '?' in the same face tells a real glyph from a substitute.
    for (int f = 0; f < 2; ++f)
        for (char32_t c : wanted) {
            const font::Glyph& g = font::glyph(static_cast<font::Face>(f), c);
            EXPECT_GT(g.aw, 0) << "face " << f << ": " << static_cast<unsigned>(c);
            const bool question = g.ax == q[f].ax && g.ay == q[f].ay;
            EXPECT_TRUE(c == '?' || !question) << "face " << f << ": " << static_cast<unsigned>(c);
        }
}

TEST(Text, ACharacterTheFontLacksShowsAsAQuestionMark) {
    const font::Glyph& q = font::glyph(font::Face::Regular, '?');
    // A Chinese character, a private-use one, the last code point and a control character: each
    // must resolve to a usable glyph rather than fail.
    for (char32_t c : {char32_t{0x4E00}, char32_t{0xE000}, char32_t{0x10FFFF}, char32_t{0x7}}) {
        const font::Glyph& g = font::glyph(font::Face::Regular, c);
        EXPECT_EQ(g.ax, q.ax) << static_cast<unsigned>(c);
        EXPECT_EQ(g.ay, q.ay) << static_cast<unsigned>(c);
        EXPECT_EQ(g.advance, q.advance) << static_cast<unsigned>(c);
    }
}

TEST(Text, TheAtlasGrowsKeepingTheGlyphsItHas) {
    // Copied by value, so the position from before the growth is still there to compare with
    // afterwards.
    const font::Glyph first = font::glyph(font::Face::Bold, 'A');
    const font::Atlas& atlas = font::atlas();
    std::vector<std::uint8_t> block;
    // The atlas is stored row by row at its full width, so the glyph's rectangle is gathered one
    // row at a time into a tightly packed block.
    for (int row = 0; row < first.ah; ++row) {
        const auto* at = &atlas.texels[static_cast<size_t>(first.ay + row) * atlas.width + first.ax];
        block.insert(block.end(), at, at + first.aw);
    }
    const int height = atlas.height;
    // Height and version are copied, whereas atlas is a reference and shows the new values once
    // glyphs are added.
    const unsigned version = atlas.version;
    // Greek and Cyrillic letters, both faces, until the atlas is taller.
    char32_t c = 0x391;
    // Looking a glyph up is what places it in the atlas. The upper limit ends the loop if the
    // atlas never grows, and the check below then fails instead of hanging.
    while (atlas.height == height && c < 0x4FF) {
        font::glyph(font::Face::Regular, c);
        font::glyph(font::Face::Bold, c);
        ++c;
    }
    EXPECT_GT(atlas.height, height);
    EXPECT_GT(atlas.version, version);
    // One byte per texel, so the buffer's length must follow width times height after growing.
    EXPECT_EQ(static_cast<size_t>(atlas.width) * atlas.height, atlas.texels.size());
    const font::Glyph& again = font::glyph(font::Face::Bold, 'A');
    EXPECT_EQ(again.ax, first.ax);
    EXPECT_EQ(again.ay, first.ay);
    // The address is worked out afresh from the atlas, since growing may have moved its buffer.
    // The saved block uses the glyph's own width as its stride.
    for (int row = 0; row < first.ah; ++row)
        ASSERT_EQ(std::memcmp(&atlas.texels[static_cast<size_t>(first.ay + row) * atlas.width + first.ax],
                              &block[static_cast<size_t>(row) * first.aw], static_cast<size_t>(first.aw)),
                  0)
            << "row " << row;
    // No two glyphs share texels.
    const font::Glyph& a = font::glyph(font::Face::Regular, 0x3A9);
    const font::Glyph& b = font::glyph(font::Face::Regular, 0x416);
    // Two rectangles are apart when one ends before the other begins on at least one axis;
    // touching edges are allowed.
    const bool apart =
        a.ax + a.aw <= b.ax || b.ax + b.aw <= a.ax || a.ay + a.ah <= b.ay || b.ay + b.ah <= a.ay;
    EXPECT_TRUE(apart);
}

namespace {

// Asks for more glyphs than the atlas holds; whether it stops at its largest, keeps what it has and
// shows the rest as question marks.
bool fillTheAtlas() {
    // Requests 7936 code points in two faces, 15872 lookups in all, and judges the outcome by the
    // glyphs returned. The question marks and 'g' are copied first, while there is still room, to
    // serve as references.
    const font::Face faces[] = {font::Face::Regular, font::Face::Bold};
    const font::Glyph question[] = {font::glyph(faces[0], '?'), font::glyph(faces[1], '?')};
    const font::Glyph early = font::glyph(font::Face::Regular, 'g');
    const font::Atlas& atlas = font::atlas();
    const auto isQuestion = [&](const font::Glyph& g, int face) {
        return g.ax == question[face].ax && g.ay == question[face].ay;
    };
    // Latin Extended onwards: DejaVu Sans has thousands of glyphs, more than the atlas holds.
    int placed = 0;
    for (char32_t c = 0x100; c < 0x2000; ++c)
        for (int f = 0; f < 2; ++f) {
            const font::Glyph& g = font::glyph(faces[f], c);
            // Adds one for each glyph with ink of its own. Blanks and substitutes do not count, so
            // the number stops rising when the atlas is full.
            placed += g.aw > 0 && !isQuestion(g, f);
        }
    // A sign both faces have, asked for once the atlas is full.
    const font::Glyph& currency = font::glyph(font::Face::Bold, 0xA4);
    // A glyph placed before the atlas filled must still be found at its old position, not be
    // evicted or replaced.
    const font::Glyph& again = font::glyph(font::Face::Regular, 'g');
    std::fprintf(stderr, "height=%d placed=%d\n", atlas.height, placed);
    // All must hold: the height reached its limit, a fair number of glyphs got in, the late sign
    // fell back to the bold question mark, the buffer matches its dimensions, and 'g' did not
    // move.
    return atlas.height == font::MaxAtlasHeight && placed > 300 && isQuestion(currency, 1) &&
           atlas.texels.size() == static_cast<size_t>(atlas.width) * atlas.height && again.ax == early.ax &&
           again.ay == early.ay;
}

} // namespace

// Memory changed in the child is lost when it exits, so the verdict travels back as the exit
// status, 0 for success.
TEST(Text, AFullAtlasShowsNewGlyphsAsQuestionMarks) {
    // In a child process, so that the full atlas stays there.
    EXPECT_EXIT(std::exit(fillTheAtlas() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------- layout

TEST(Text, TagsAreNotDrawnAndUnknownOnesAre) {
    EXPECT_EQ(layout("<b>A</b>", {0, 0}, {200, 50}, 30).size(), 1u);
    // Nested tags are consumed in both directions, leaving a single quad for the letter.
    EXPECT_EQ(layout("<color=red><size=40>A</size></color>", {0, 0}, {200, 50}, 30).size(), 1u);
    EXPECT_EQ(layout("<i>A", {0, 0}, {200, 50}, 30).size(), 4u) << "<, i, > and A";
    EXPECT_EQ(layout("A B", {0, 0}, {200, 50}, 30).size(), 2u) << "blanks have no quad";
    EXPECT_TRUE(layout("", {0, 0}, {200, 50}, 30).empty());
    EXPECT_TRUE(layout("<b></b>", {0, 0}, {200, 50}, 30).empty());
    // A size of zero, a size that is not a number and a negative scale each give no quads, so
    // unusable values never reach the vertices.
    EXPECT_TRUE(layout("A", {0, 0}, {200, 50}, 0).empty());
    EXPECT_TRUE(layout("A", {0, 0}, {200, 50}, std::nanf("")).empty());
    EXPECT_TRUE(layout("A", {0, 0}, {200, 50}, 30, 1, White, false, -1).empty());
    // Control characters take no room and a tab is a blank.
    const std::vector<Quad> plain = layout("A B", {0, 0}, {200, 50}, 30, 0);
    const std::vector<Quad> controls = layout("A\r\x01\tB", {0, 0}, {200, 50}, 30, 0);
    ASSERT_EQ(controls.size(), 2u);
    // Carriage return and U+0001 add no width and the tab advances as a blank does, so B lands at
    // exactly the same x.
    EXPECT_EQ(controls[1].lo.x, plain[1].lo.x);
}

TEST(Text, RunsCarryTheirColourSizeWeightAndTheGreyFlag) {
    // Red, bold and size overlap in one string to show that closing one tag leaves the others in
    // force and that each run starts from the right state.
    const std::vector<Quad> q = layout("a<color=#FF0000>b<b>c</b></color><size=60>a</size>", {0, 0},
                                       {400, 100}, 30, 1, {1, 1, 1, 0.5f}, true);
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0].color, Vec4(1, 1, 1, 0.5f));
    // A colour tag replaces red, green and blue, but the opacity is still the label's 0.5.
    EXPECT_EQ(q[1].color, Vec4(1, 0, 0, 0.5f));
    EXPECT_EQ(q[2].color, Vec4(1, 0, 0, 0.5f));
    EXPECT_EQ(q[3].size, 60);
    // The padding grows with the font size too, so the whole quad doubles from size 30 to 60, not
    // just the ink.
    EXPECT_NEAR(q[3].hi.y - q[3].lo.y, 2 * (q[0].hi.y - q[0].lo.y), 2.5f) << "twice the size, twice as tall";
    EXPECT_TRUE(q[0].greyed && q[3].greyed);
    const std::vector<Quad> plain = layout("c", {0, 0}, {400, 100}, 30);
    EXPECT_GT(q[2].hi.x - q[2].lo.x, plain[0].hi.x - plain[0].lo.x) << "bold c is wider than regular c";
}

TEST(Text, LinesAreAlignedAndTheBlockSitsInTheMiddleOfTheBox) {
    const Vec2 min(100, 200), size(300, 80);
    for (int align : {0, 1, 2}) {
        const std::vector<Quad> q = layout("HHH", min, size, 40, align);
        ASSERT_EQ(q.size(), 3u);
        // Padding is Spread / BakeEm ems, here times a font size of 40. Without removing it, the
        // text would seem to begin left of where its ink does.
        const float left = q.front().lo.x + font::Spread / font::BakeEm * 40; // the ink, not the padding
        const float right = q.back().hi.x - font::Spread / font::BakeEm * 40;
        const float ink = right - left;
        // The box runs from x 100 to 400. For ink 90 wide the left edge would be at 100, 310 or
        // 205 for align 0, 2 and 1.
        const float expected = align == 0   ? min.x
                               : align == 2 ? min.x + size.x - ink
                                            : min.x + (size.x - ink) / 2;
        EXPECT_NEAR(left, expected, 5) << "align " << align;
        // Capitals stand on the baseline; their middle sits near the box's.
        const float mid = (q[0].lo.y + q[0].hi.y) / 2;
        // The padding is equal above and below, so it cancels out in the middle of the quad and
        // needs no correction here.
        EXPECT_NEAR(mid, min.y + size.y / 2, 4) << "align " << align;
    }
}

TEST(Text, LongTextWrapsAtBlanksAndNewlinesStartLines) {
    const std::vector<Quad> one = layout("HH HH HH", {0, 0}, {1000, 300}, 30);
    EXPECT_EQ(baselines(one).size(), 1u);
    const float word = font::width("HH ") * 30;
    // Two words with the blank between them need less than this width because the second word's
    // trailing blank is not needed; taking off 2 pixels keeps the box well short of a third word.
    const std::vector<Quad> wrapped = layout("HH HH HH", {0, 0}, {word * 2 - 2, 300}, 30, 0);
    const std::vector<int> rows = baselines(wrapped);
    ASSERT_EQ(rows.size(), 2u) << "two words fit a line, the third goes below";
    // A line is ascent minus descent high: 1.164 ems, or about 35 pixels at size 30.
    EXPECT_NEAR(rows[1] - rows[0], (0.928f + 0.236f) * 30, 1.5f) << "one line apart";
    float leftmost[2] = {1e9f, 1e9f};
    for (const Quad& q : wrapped) {
        // Sorts each quad into its line by the same rounding baselines() used, so the comparison
        // with rows[0] is exact.
        float& l = leftmost[std::lround(q.lo.y) == rows[0] ? 0 : 1];
        l = std::min(l, q.lo.x);
    }
    // The blank at which the text wrapped must not be carried over, since it would push the second
    // line to the right.
    EXPECT_NEAR(leftmost[0], leftmost[1], 1e-3f) << "both lines start at the left";
    // The empty third line has no quads, so four lines of text show as three rows.
    EXPECT_EQ(baselines(layout("HH\nHH\n\nHH", {0, 0}, {1000, 300}, 30)).size(), 3u);
    // The box is only 10 pixels wide, far less than the word, which overflows it instead of being
    // split.
    EXPECT_EQ(baselines(layout("HHHHHHHHHHHH", {0, 0}, {10, 300}, 30)).size(), 1u)
        << "a long word stays whole";
}

TEST(Text, TagsCountWhenTextIsMeasured) {
    // At 30 pixels two words fit the box; in a size tag of 60 they do not.
    const float box = font::width("HH HH") * 30 + 4;
    // The box is the regular width at size 30 plus 4 pixels of slack. Doubling the size doubles
    // the width needed, so the same words must wrap.
    EXPECT_EQ(baselines(layout("HH HH", {0, 0}, {box, 300}, 30)).size(), 1u);
    EXPECT_EQ(baselines(layout("<size=60>HH HH</size>", {0, 0}, {box, 300}, 30)).size(), 2u);
    // The box is measured with the regular face, so wrapping here proves that the bold run is
    // measured with its own widths.
    EXPECT_EQ(
        baselines(layout("<b>HH HH HH</b>", {0, 0}, {font::width("HH HH HH") * 30 + 4, 300}, 30)).size(), 2u)
        << "bold is wider";
    EXPECT_EQ(
        baselines(layout("<color=red>HH</color> <color=blue>HH</color>", {0, 0}, {box, 300}, 30)).size(), 1u)
        << "the tags themselves take no room";
}

TEST(Text, AScaledLabelScalesItsTextAndItsSizeTags) {
    const std::vector<Quad> a = layout("H<size=20>H</size>", {0, 0}, {400, 100}, 40);
    // The box is doubled along with the scale, so that both labels have the same room in
    // proportion. Scale 2 turns the label's 40 into 80 and the tag's 20 into 40.
    const std::vector<Quad> b = layout("H<size=20>H</size>", {0, 0}, {800, 200}, 40, 1, White, false, 2);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].size, 80);
    EXPECT_EQ(b[1].size, 40);
    EXPECT_NEAR(b[1].hi.x - b[1].lo.x, 2 * (a[1].hi.x - a[1].lo.x), 1e-3f);
}

// ---------------------------------------------------------------- pixels

namespace {

// A label in the middle of a black screen of Width x Height, drawn by the UI renderer offscreen.
class TextPixels : public ::testing::Test {
protected:
    static constexpr int Width = 360, Height = 120;

    // The context comes first because the framebuffer and the UI renderer create GL objects in it.
    // The engine's screen has the framebuffer's size, so one UI unit is one pixel.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(context_.create(error)) << error;
        ASSERT_TRUE(target_.create(Width, Height, error)) << error;
        ASSERT_TRUE(ui_.init(error)) << error;
        lv::Engine::Settings settings;
        settings.screenWidth = Width;
        settings.screenHeight = Height;
        engine_ = std::make_unique<lv::Engine>(settings);
        // Made after the engine it belongs to. The element is centred at (180, 60) and fills the
        // screen, so centred text changes from its left to its right half at x 180.
        label_ = &lv::ui::createElement("Label", nullptr, {Width / 2, Height / 2}, {Width, Height})
                      .addComponent<lv::Text>();
    }

    struct Picture {
        std::vector<std::uint8_t> rgba; // top row first
        // Four bytes per pixel, rows from the top: at(2, 1) starts at byte (360 + 2) * 4 = 1448.
        const std::uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * Width + x) * 4]; }
        // Counts pixels over the full height for columns from x0 up to, but not including, x1.
        template <class F> int count(F&& test, int x0 = 0, int x1 = Width) const {
            int n = 0;
            for (int y = 0; y < Height; ++y)
                for (int x = x0; x < x1; ++x)
                    if (test(at(x, y)[0], at(x, y)[1], at(x, y)[2])) ++n;
            return n;
        }
        // The rows from the first to the last that test holds in.
        template <class F> int rows(F&& test) const {
            // Starting with first past the end and last before the beginning marks that nothing
            // was found, which gives 0 rows below. Gaps between the first and last row are counted
            // in.
            int first = Height, last = -1;
            for (int y = 0; y < Height; ++y)
                for (int x = 0; x < Width; ++x)
                    if (test(at(x, y)[0], at(x, y)[1], at(x, y)[2])) {
                        first = std::min(first, y);
                        last = std::max(last, y);
                    }
            return last < first ? 0 : last - first + 1;
        }
    };

    // Sets only the text and the size, so a colour given to label_ stays for later calls. The
    // target is cleared each time because a test draws several pictures into it.
    Picture draw(const std::string& text, float fontSize = 40) {
        label_->text = text;
        label_->fontSize = fontSize;
        target_.bind();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ui_.draw(*engine_, 0, 0, Width, Height);
        return {lv::gl::readPixels(0, 0, Width, Height)};
    }

    // The high and low limits leave blended edge pixels out of both white and red. Dark asks for
    // exact zero, so its opposite catches even the faintest trace of ink.
    static bool white(int r, int g, int b) { return r > 200 && g > 200 && b > 200; }
    static bool red(int r, int g, int b) { return r > 200 && g < 60 && b < 60; }
    static bool dark(int r, int g, int b) { return r == 0 && g == 0 && b == 0; }

    lv::gl::HeadlessContext context_;
    lv::gl::Framebuffer target_;
    UiRenderer ui_;
    std::unique_ptr<lv::Engine> engine_;
    lv::Text* label_ = nullptr;
};

} // namespace

TEST_F(TextPixels, BoldCoversMoreThanRegularAndALargerSizeStandsTaller) {
    const int regular = draw("Lawnvale 240").count(white);
    const int bold = draw("<b>Lawnvale 240</b>").count(white);
    EXPECT_GT(regular, 500) << "no text drawn";
    // The factor 6 / 5 is worked out in integers after the multiplication: 500 regular pixels
    // would require more than 600 bold ones.
    EXPECT_GT(bold, regular * 6 / 5) << "bold has no more ink than regular";
    const int small = draw("HH").rows(white);
    // Letters of both sizes share a baseline, so the span of rows is the taller letter's height,
    // about 58 pixels at size 80.
    const int large = draw("HH<size=80>H</size>").rows(white);
    EXPECT_NEAR(small, 0.73 * 40, 3) << "a capital at 40 pixels is about 29 high";
    EXPECT_NEAR(large, 0.73 * 80, 4);
}

TEST_F(TextPixels, AColouredRunHasItsColourAndTheRestTheLabels) {
    label_->color = {1, 1, 1, 1};
    const Picture p = draw("<color=#FF0000>HHHH</color>HHHH");
    EXPECT_GT(p.count(red, 0, Width / 2), 300) << "the left half is not red";
    // Eight pixels on each side of the middle are left out, since the border between the runs need
    // not fall exactly on x 180.
    EXPECT_EQ(p.count(white, 0, Width / 2 - 8), 0);
    EXPECT_GT(p.count(white, Width / 2, Width), 300) << "the right half is not white";
    EXPECT_EQ(p.count(red, Width / 2 + 8, Width), 0);
    // The tag still names red, so an empty picture shows that the label's zero opacity carries
    // over into the run.
    label_->color = {1, 1, 1, 0};
    EXPECT_EQ(
        draw("<color=#FF0000>HHHH</color>HHHH").count([](int r, int g, int b) { return !dark(r, g, b); }), 0)
        << "a hidden label hides its coloured runs too";
}

TEST_F(TextPixels, EdgesAreAntiAliasedAndTheQuadsLeaveNoBoxes) {
    const Picture p = draw("Mowing pays", 36);
    const int ink = p.count([](int r, int g, int b) { return !dark(r, g, b); });
    // Picks greys between the background and full white, with near-equal channels so that tinted
    // pixels do not count as smooth edges.
    const int between = p.count([](int r, int g, int b) {
        return r > 40 && r < 215 && std::abs(r - g) < 30 && std::abs(r - b) < 30;
    });
    ASSERT_GT(ink, 400);
    EXPECT_GT(between, ink / 8) << "hard edges: no shades between the outline and the letters";
    EXPECT_GT(p.count(white), ink / 4);
    // A glyph's quad reaches past its outline by the distance field's padding: that margin shows nothing.
    for (float size : {36.0f, 12.0f}) {
        const int rows = draw("HH", size).rows([](int r, int g, int b) { return !dark(r, g, b); });
        const float quad = (0.73f + 2 * font::Spread / font::BakeEm) * size;
        EXPECT_GT(rows, 0.73f * size);
        // At size 36 this allows about 26.3 + 3 + 2.5 = 31.8 rows, and at size 12 about 14.3: the
        // capital, a thin outline on both sides and rounding.
        EXPECT_LT(rows, 0.73f * size + 2 * std::max(1.5f, 0.04f * size) + 2.5f) << "size " << size;
        // Ink as tall as the quad itself would mean that the padding is being painted as a box.
        EXPECT_LT(static_cast<float>(rows), quad) << "size " << size;
    }
}

TEST_F(TextPixels, GlyphsFirstUsedAfterStartUpAreDrawnToo) {
    // This first draw gives the renderer a copy of the atlas as it is now, so the glyphs below can
    // appear only if that copy is refreshed.
    EXPECT_GT(draw("HH").count(white), 100);
    const unsigned before = font::atlas().version;
    const Picture p = draw("\xC2\xB6\xC2\xA7"); // pilcrow and section signs, not in the atlas yet
    // The version rises when glyphs are added, which shows that the two signs really were new and
    // that the pixel check below tests a refresh.
    EXPECT_GT(font::atlas().version, before);
    EXPECT_GT(p.count(white), 100) << "the new glyphs did not reach the GPU's copy";
}
