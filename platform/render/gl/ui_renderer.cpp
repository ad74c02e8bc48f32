/*
 * Turns the UI into one flat list of triangles and draws it with OpenGL. layout refills the list
 * back to front, walking the hierarchy with drawObject and adding quads of six vertices through
 * addShape and addText; draw then uploads the list and cuts it into runs that share a shader
 * program. Shape kind, size, fill and greying travel in the vertices, so neighbouring quads can
 * share a draw call. init has to succeed before draw, since it makes the programs, the vertex
 * buffer and the font texture.
 */
#include "platform/render/gl/ui_renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/render/gl/gl_api.h"
#include <fmt/format.h>

#include "platform/render/gl/font.h"
#include "platform/ui/focus.h"
#include "platform/ui/immediate.h"
#include "platform/ui/rich_text.h"
#include "platform/ui/top_layer.h"
#include "platform/ui/ui.h"

namespace lv::gl {

namespace {

// Names are compared whole and with case; one that matches none of these draws as a plain
// rectangle.
UiRenderer::Shape spriteShape(const std::string& sprite) {
    if (sprite == "button") return UiRenderer::Shape::Button;
    if (sprite == "coin") return UiRenderer::Shape::Coin;
    if (sprite == "joystick_base") return UiRenderer::Shape::StickBase;
    if (sprite == "joystick_knob") return UiRenderer::Shape::Knob;
    return UiRenderer::Shape::Rect;
}

// One character of a label and the run it belongs to.
struct Item {
    char32_t c;
    // An index into the runs the line was wrapped from, so a line is meaningless without that same
    // vector.
    int run;
};
using Line = std::vector<Item>;

font::Face faceOf(const ui::TextStyle& style) {
    return style.bold ? font::Face::Bold : font::Face::Regular;
}

// Width in pixels of items that follow one another on a line; neighbours of one face and size kern.
float measure(const std::vector<ui::TextRun>& runs, const Item* begin, const Item* end) {
    float w = 0;
    for (const Item* i = begin; i != end; ++i) {
        const ui::TextStyle& style = runs[static_cast<size_t>(i->run)].style;
        w += font::glyph(faceOf(style), i->c).advance * style.size;
        // Kerning sits between two items, so the last one adds none. addText moves its pen by the
        // same rule; if the two differed, centred and right-aligned lines would be placed by a
        // width they do not have.
        if (i + 1 != end) {
            const ui::TextStyle& next = runs[static_cast<size_t>((i + 1)->run)].style;
            if (next.bold == style.bold && next.size == style.size)
                w += font::kerning(faceOf(style), i->c, (i + 1)->c) * style.size;
        }
    }
    return w;
}

float measure(const std::vector<ui::TextRun>& runs, const Line& line) {
    return measure(runs, line.data(), line.data() + line.size());
}

// Breaks the runs into lines at newlines, and at blanks where a line would be wider than maxWidth
// pixels; the blanks at such a break are dropped. A word wider than a line stays whole. A tab is a
// blank.
std::vector<Line> wrap(const std::vector<ui::TextRun>& runs, float maxWidth) {
    // Starting with one paragraph means that text without a newline still gives a line, and that
    // "a" followed by a newline gives two, the second empty.
    std::vector<Line> paragraphs(1);
    for (size_t r = 0; r < runs.size(); ++r)
        for (char32_t c : font::decode(runs[r].text)) {
            if (c == '\n')
                paragraphs.emplace_back();
            else if (c == '\t')
                paragraphs.back().push_back({' ', static_cast<int>(r)});
            else if (c >= ' ' && c != 0x7F) // other control characters take no room
                paragraphs.back().push_back({c, static_cast<int>(r)});
        }
    std::vector<Line> lines;
    for (const Line& paragraph : paragraphs) {
        // Blanks are held back here until the next word shows whether they stay on the line or
        // vanish at a break.
        Line line, blanks;
        bool hasWord = false;
        float lineWidth = 0;
        size_t i = 0;
        while (i < paragraph.size()) {
            if (paragraph[i].c == ' ') {
                blanks.push_back(paragraph[i++]);
                continue;
            }
            size_t end = i;
            while (end < paragraph.size() && paragraph[end].c != ' ')
                ++end;
            const float word = measure(runs, &paragraph[i], paragraph.data() + end);
            const float gap = measure(runs, blanks);
            // With maxWidth 100, a line of 60, a gap of 5 and a word of 40 make 105, so the word
            // opens a new line of width 40; a word of 35 makes exactly 100 and stays. Without
            // hasWord, a first word too wide for the box would push out an empty line before
            // itself.
            if (hasWord && lineWidth + gap + word > maxWidth) {
                lines.push_back(std::move(line));
                // A moved-from vector has no promised content, so it is emptied before it takes
                // the next line.
                line.clear();
                lineWidth = word;
            } else {
                line.insert(line.end(), blanks.begin(), blanks.end());
                lineWidth += gap + word;
            }
            blanks.clear();
            line.insert(line.end(), paragraph.begin() + static_cast<std::ptrdiff_t>(i),
                        paragraph.begin() + static_cast<std::ptrdiff_t>(end));
            hasWord = true;
            i = end;
        }
        // Blanks that end a paragraph are kept without a width check, so they count when the line
        // is centred or right-aligned. An empty paragraph still gives its empty line.
        line.insert(line.end(), blanks.begin(), blanks.end());
        lines.push_back(std::move(line));
    }
    return lines;
}

// Whether a non-interactable button above an object greys it.
bool greyedAbove(const GameObject& object) {
    // Starts at the parent because drawObject looks at the object's own button. A stratum can
    // begin in the middle of the hierarchy, where no greyed flag has been handed down from above.
    for (const Transform* t = object.transform().parent(); t; t = t->parent())
        if (const Button* b = t->gameObject().getComponent<Button>();
            b && b->isActiveAndEnabled() && !b->interactable)
            return true;
    return false;
}

} // namespace

UiRenderer::~UiRenderer() {
    // The names are 0 until init makes them, so a renderer whose init stopped early skips what it
    // lacks. The GL context must still be current here.
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (buffer_) glDeleteBuffers(1, &buffer_);
    if (font_) glDeleteTextures(1, &font_);
}

// Program 2 * kind fills straight and 2 * kind + 1 fills around, the numbering programOf relies
// on: Bar, kind 6, has 12 and 13. The first failure returns with error set by the step that
// failed, and leaves what was already made to the destructor.
bool UiRenderer::init(std::string& error) {
    for (int kind = 0; kind < Kinds; ++kind)
        for (int radial = 0; radial < 2; ++radial) {
            // Slot 11 thus stays unbuilt, and programOf keeps glyphs away from it.
            if (radial && kind == static_cast<int>(Shape::Glyph)) continue;
            const std::string defines =
                fmt::format("#define KIND {}{}", kind, radial ? "\n#define RADIAL" : "");
            if (!programs_[2 * kind + radial].build("platform/render/gl/ui.vert",
                                                    "platform/render/gl/ui.frag", error, defines))
                return false;
        }
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &buffer_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    const GLsizei stride = sizeof(Vertex);
    // Attributes 0 to 4 in this order must match the inputs of ui.vert, and sizes counts the
    // floats of each. A change to Vertex has to be made here too. glVertexAttribPointer records
    // the buffer bound at the time, so the buffer is bound first.
    const size_t offsets[] = {offsetof(Vertex, position), offsetof(Vertex, local), offsetof(Vertex, color),
                              offsetof(Vertex, shape), offsetof(Vertex, fill)};
    const int sizes[] = {2, 2, 4, 4, 4};
    for (unsigned i = 0; i < 5; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsets[i]));
    }
    glBindVertexArray(0);

    if (!font::loaded(error)) return false;
    glGenTextures(1, &font_);
    glBindTexture(GL_TEXTURE_2D, font_);
    // This filter needs a full mipmap chain, which uploadFont builds after each upload.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    uploadFont();
    return true;
}

// The atlas gains glyphs as text first uses them: the copy on the GPU follows when it is behind.
void UiRenderer::uploadFont() {
    const font::Atlas& atlas = font::atlas();
    if (fontUploaded_ && atlas.version == fontVersion_ && atlas.height == fontHeight_) return;
    glBindTexture(GL_TEXTURE_2D, font_);
    // The atlas has one byte a texel and no padding between rows; the default alignment of 4 would
    // skew it at widths that are not a multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A new height needs new storage, while new glyphs at the same height overwrite the texels in
    // place. fontHeight_ starts at 0, so the first upload allocates.
    if (atlas.height != fontHeight_)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas.width, atlas.height, 0, GL_RED, GL_UNSIGNED_BYTE,
                     atlas.texels.data());
    else
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, atlas.width, atlas.height, GL_RED, GL_UNSIGNED_BYTE,
                        atlas.texels.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    fontUploaded_ = true;
    fontVersion_ = atlas.version;
    fontHeight_ = atlas.height;
}

// The kind was stored as a float, so half is added before truncating, and the clamp keeps the
// index inside programs_. A Bar with fill.z 0.4 gives 13, one with fill.z 1 gives 12. The six
// vertices of a quad share shape and fill, so draw asks about the first alone.
int UiRenderer::programOf(const Vertex& v) {
    const int kind = std::clamp(static_cast<int>(v.shape.x + 0.5f), 0, Kinds - 1);
    const bool radial = kind != static_cast<int>(Shape::Glyph) && v.fill.z < 1;
    return 2 * kind + (radial ? 1 : 0);
}

// Two triangles, with local (0, 0) at the bottom left as y runs upward. draw steps through the
// list six vertices at a time, so whatever adds to it must add whole quads.
void UiRenderer::addShape(Shape shape, Vec2 min, Vec2 size, Vec4 color, Vec4 fill) {
    const Vec4 s(static_cast<float>(shape), size.x, size.y, 0);
    const Vec2 corners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    for (Vec2 c : corners)
        vertices_.push_back({min + c * size, c, color, s, fill});
}

// align 0 is left, 2 is right, and other values centre. The box's width decides the wrapping and
// its height just centres the block: text that is too tall or has too long a word runs over the
// edges, unclipped.
void UiRenderer::addText(const std::string& text, Vec2 min, Vec2 size, float fontSize, int align, Vec4 color,
                         bool greyed, float scale) {
    if (text.empty() || !(fontSize > 0) || !(scale > 0)) return; // NaN included
    std::vector<ui::TextRun> runs = ui::parseRichText(text, {color, fontSize, false});
    for (ui::TextRun& run : runs)
        run.style.size *= scale;
    const std::vector<Line> lines = wrap(runs, size.x);

    // Each line is as tall as its largest run; the block of lines sits in the middle of the box.
    struct Extent {
        float ascent, height;
    };
    std::vector<Extent> extents;
    float total = 0;
    for (const Line& line : lines) {
        // Descent lies below the baseline and is negative, hence min and the subtraction. At size
        // 20, metrics of 0.9, -0.2 and 0.1 give 18, -4 and 2, a height of 24.
        float ascent = 0, descent = 0, gap = 0;
        const auto grow = [&](const ui::TextStyle& style) {
            const font::Metrics m = font::metrics(faceOf(style));
            ascent = std::max(ascent, m.ascent * style.size);
            descent = std::min(descent, m.descent * style.size);
            gap = std::max(gap, m.lineGap * style.size);
        };
        // A line without items has no run to measure, so it takes the label's base size and a
        // blank line keeps its height.
        if (line.empty()) grow({color, fontSize * scale, false});
        for (const Item& item : line)
            grow(runs[static_cast<size_t>(item.run)].style);
        extents.push_back({ascent, ascent - descent + gap});
        total += extents.back().height;
    }

    const Vec4 fill(1, 1, 1, greyed ? 1.0f : 0.0f);
    // The top edge of the block, with y upward: a box from 100 with height 60 and lines totalling
    // 40 starts at 100 + 30 + 20 = 150 and ends at 110.
    float top = min.y + size.y / 2 + total / 2;
    for (size_t l = 0; l < lines.size(); ++l) {
        const Line& line = lines[l];
        const float w = measure(runs, line);
        float pen = align == 0 ? min.x : align == 2 ? min.x + size.x - w : min.x + (size.x - w) / 2;
        // The line's start and baseline are rounded to whole pixels, but the pen then moves by
        // fractions, so rounding errors do not add up along the line.
        pen = std::round(pen);
        const float baseline = std::round(top - extents[l].ascent);
        for (size_t i = 0; i < line.size(); ++i) {
            const ui::TextStyle& style = runs[static_cast<size_t>(line[i].run)].style;
            const font::Face face = faceOf(style);
            const font::Glyph& g = font::glyph(face, line[i].c);
            // A glyph with no area in the atlas adds no quad but still moves the pen below.
            if (g.aw > 0) {
                const Vec4 shape(static_cast<float>(Shape::Glyph), style.size, 0, style.size / font::BakeEm);
                const Vec2 lo(pen + g.x0 * style.size, baseline + g.y0 * style.size);
                const Vec2 hi(pen + g.x1 * style.size, baseline + g.y1 * style.size);
                // Atlas texels: the glyph's bottom row is the block's last.
                const float u0 = static_cast<float>(g.ax), u1 = static_cast<float>(g.ax + g.aw);
                const float vBottom = static_cast<float>(g.ay + g.ah), vTop = static_cast<float>(g.ay);
                const Vec4 c = style.color;
                const Vertex quad[] = {{{lo.x, lo.y}, {u0, vBottom}, c, shape, fill},
                                       {{hi.x, lo.y}, {u1, vBottom}, c, shape, fill},
                                       {{hi.x, hi.y}, {u1, vTop}, c, shape, fill},
                                       {{lo.x, lo.y}, {u0, vBottom}, c, shape, fill},
                                       {{hi.x, hi.y}, {u1, vTop}, c, shape, fill},
                                       {{lo.x, hi.y}, {u0, vTop}, c, shape, fill}};
                vertices_.insert(vertices_.end(), std::begin(quad), std::end(quad));
            }
            pen += g.advance * style.size;
            if (i + 1 < line.size()) {
                const ui::TextStyle& next = runs[static_cast<size_t>(line[i + 1].run)].style;
                if (next.bold == style.bold && next.size == style.size)
                    pen += font::kerning(face, line[i].c, line[i + 1].c) * style.size;
            }
        }
        top -= extents[l].height;
    }
}

// Draws the object, then its children over it. greyed is passed by value, so a disabled button
// greys itself and its descendants but not its siblings. An object without a RectTransform ends
// the walk for its whole subtree. stratum is true just for the object layout starts from, which
// lets a modal panel draw there and not under its parent.
void UiRenderer::drawObject(GameObject& object, bool greyed, bool stratum) {
    if (!object.activeInHierarchy()) return;
    if (!stratum && ui::isModal(object)) return; // drawn over the rest, as a stratum of its own
    const RectTransform* rect = object.getComponent<RectTransform>();
    if (!rect) return;
    const Transform& t = object.transform();
    const Vec3 scale = t.lossyScale();
    // A negative scale would give a negative size, so its sign is dropped. sizeDelta is taken as
    // the full size: 200 by 50 at (400, 300) with pivot (0.5, 0.5) has its min at (300, 275).
    const Vec2 size = rect->sizeDelta * Vec2(std::abs(scale.x), std::abs(scale.y));
    const Vec2 min = Vec2(t.position()) - rect->pivot * size;

    // Settled before the quads below, since the button's own image and text must be greyed too.
    if (const Button* b = object.getComponent<Button>(); b && b->isActiveAndEnabled() && !b->interactable)
        greyed = true;
    const float grey = greyed ? 1.0f : 0.0f;
    if (const Image* image = object.getComponent<Image>(); image && image->isActiveAndEnabled()) {
        // Ones mean whole in each direction. A filled image lowers one of them, so 0.25 with
        // Horizontal gives (0.25, 1, 1), and a Radial360 amount below 1 makes programOf choose the
        // program that fills around.
        Vec4 fill(1, 1, 1, grey);
        if (image->filled) {
            const float amount = image->fillAmount();
            if (image->fillMethod == Image::FillMethod::Horizontal) fill.x = amount;
            if (image->fillMethod == Image::FillMethod::Vertical) fill.y = amount;
            if (image->fillMethod == Image::FillMethod::Radial360) fill.z = amount;
        }
        const Shape shape = image->texture ? Shape::Picture : spriteShape(image->sprite);
        // Noted before addShape, while vertices_.size() is still the index of the quad's first
        // vertex; draw finds the texture by that number.
        if (shape == Shape::Picture) pictures_.emplace_back(vertices_.size(), image->texture);
        // The shadow fades with the image's alpha, but takes no fill, so it is whole even under a
        // partly filled button.
        if (shape == Shape::Button) // a soft drop shadow under buttons
            addShape(Shape::Button, min + Vec2(0, -5), size, {0, 0, 0, 0.25f * image->color.w});
        addShape(shape, min, size, image->color, fill);
    }
    if (const Slider* slider = object.getComponent<Slider>(); slider && slider->isActiveAndEnabled()) {
        const Vec2 border(4, 4);
        addShape(Shape::Bar, min - border, size + 2.0f * border, {0.05f, 0.08f, 0.05f, 0.55f},
                 {1, 1, 1, grey});
        addShape(Shape::Bar, min, size, slider->backgroundColor, {1, 1, 1, grey});
        const float value = slider->normalizedValue();
        // The quad keeps the slider's full size and the value goes into fill.x; at zero there is
        // nothing to show.
        if (value > 0) addShape(Shape::Bar, min, size, slider->fillColor, {value, 1, 1, grey});
    }
    if (const Text* text = object.getComponent<Text>(); text && text->isActiveAndEnabled())
        addText(text->text, min, size, text->fontSize, static_cast<int>(text->align), text->color, greyed,
                std::abs(scale.y));
    // Children come last to lie over their parent, and pass false so that a modal one is left to
    // its own stratum.
    for (Transform* child : t.children())
        drawObject(child->gameObject(), greyed, false);
}

void UiRenderer::layout(Engine& engine) {
    // The two lists are cleared together because pictures_ holds indices into vertices_.
    vertices_.clear();
    pictures_.clear();
    // The immediate-mode controls under every root: a modal panel draws over them.
    for (const immediate::Control& c : immediate::controls()) {
        addShape(Shape::Button, c.position + Vec2(0, -4), c.size, {0, 0, 0, 0.25f});
        addShape(Shape::Button, c.position, c.size, {0.92f, 0.92f, 0.88f, 0.95f});
        // The label grows with the control, so a control scaled with the screen keeps its look.
        addText(c.label, c.position, c.size, std::min(c.size.y * 0.6f, c.size.x * 0.25f), 1,
                {0.15f, 0.2f, 0.15f, 1}, false);
    }
    for (GameObject* stratum : ui::strata(engine)) // roots by layer, each followed by its modal panels
        drawObject(*stratum, greyedAbove(*stratum), true);
    // The focus ring, a little outside the focused control: white on a dark edge, seen on any colour.
    if (ui::focus::ringShown(engine))
        if (const std::optional<ui::focus::Item> focused = ui::focus::current(engine)) {
            const Vec2 gap(6, 6), edge(3, 3);
            // The dark ring reaches 9 pixels out and goes first, then the white one at 6 over it:
            // a control of 100 by 40 gets rings of 118 by 58 and 112 by 52.
            addShape(Shape::Ring, focused->min - gap - edge, focused->size + 2.0f * (gap + edge),
                     {0.1f, 0.12f, 0.1f, 0.7f});
            addShape(Shape::Ring, focused->min - gap, focused->size + 2.0f * gap, {1, 1, 1, 1});
        }
    // The top layer's pieces, over everything.
    using Piece = ui::TopPiece;
    for (const Piece& piece : ui::topLayer::pieces(engine.screenWidth(), engine.screenHeight())) {
        if (piece.kind == Piece::Kind::Text)
            addText(piece.text, piece.min, piece.size, piece.fontSize, 1, piece.colour, false);
        else
            addShape(piece.kind == Piece::Kind::Button ? Shape::Button : Shape::Rect, piece.min, piece.size,
                     piece.colour);
    }
}

void UiRenderer::draw(Engine& engine, int x, int y, int width, int height) {
    layout(engine);
    // An empty UI returns before any GL state is touched. Otherwise the viewport stays changed and
    // depth test, culling and blending are left off, so later passes must set what they need.
    if (vertices_.empty()) return;

    const float screenW = static_cast<float>(engine.screenWidth());
    const float screenH = static_cast<float>(engine.screenHeight());
    glViewport(x, y, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that the target's coverage builds up: 0.5 over 0.5 gives 0.5 +
    // 0.25 = 0.75, where the colour factors would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    // Has to follow layout, which may have brought new glyphs into the atlas, and comes before the
    // first glyph is drawn.
    uploadFont();
    glBindTexture(GL_TEXTURE_2D, font_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)),
                 vertices_.data(), GL_STREAM_DRAW);
    // In order, a run of neighbouring quads of one program at a time; a picture alone, on its texture.
    auto picture = pictures_.begin();
    // Blending without a depth test depends on order, so quads of one program that are apart are
    // not joined: two Rects, three glyphs and a Rect make three calls of 12, 18 and 6 vertices.
    for (size_t first = 0; first < vertices_.size();) {
        const int which = programOf(vertices_[first]);
        // Halving undoes programOf's numbering, so 14 and 15 both count as Picture.
        const bool isPicture = which / 2 == static_cast<int>(Shape::Picture);
        size_t end = first + 6;
        while (!isPicture && end < vertices_.size() && programOf(vertices_[end]) == which)
            end += 6;
        Program& program = programs_[which];
        program.use();
        // Uniforms belong to a program, so they are set again for each run.
        program.set("uScreen", Vec2(screenW, screenH));
        program.set("uPixelScale", static_cast<float>(width) / screenW);
        program.set("uFontSpread", font::Spread);
        program.set("uFont", 0);
        if (isPicture) {
            // Pictures were noted in rising vertex order, so one forward pass serves the whole
            // list. A picture quad without an entry draws with texture 0.
            while (picture != pictures_.end() && picture->first < first)
                ++picture;
            const unsigned name =
                picture != pictures_.end() && picture->first == first ? textures_.get(picture->second) : 0;
            // Pictures use unit 1 so that the font stays bound on unit 0 for the glyph runs that
            // follow.
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, name);
            glActiveTexture(GL_TEXTURE0);
            program.set("uPicture", 1);
        }
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(end - first));
        first = end;
    }
    // pictures_ keeps this frame's textures alive until the next layout, so one the scene has just
    // let go can be forgotten in a later draw at the earliest.
    textures_.sweep();
    glBindVertexArray(0);
    glDisable(GL_BLEND);
}

} // namespace lv::gl
