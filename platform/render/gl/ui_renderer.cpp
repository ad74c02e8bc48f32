#include "platform/render/gl/ui_renderer.h"

#include <algorithm>
#include <cmath>

#include <epoxy/gl.h>

#include "platform/render/gl/font.h"
#include "platform/ui/immediate.h"
#include "platform/ui/ui.h"

namespace lv::gl {

namespace {

// Font pixels per line: 7 of glyph, room above and below.
constexpr float LineRows = 11;
constexpr float PixelsPerFontSize = 0.1f;

UiRenderer::Shape spriteShape(const std::string& sprite) {
    if (sprite == "button") return UiRenderer::Shape::Button;
    if (sprite == "coin") return UiRenderer::Shape::Coin;
    if (sprite == "joystick_base") return UiRenderer::Shape::StickBase;
    if (sprite == "joystick_knob") return UiRenderer::Shape::Knob;
    return UiRenderer::Shape::Rect;
}

// Breaks text into lines no wider than maxWidth font pixels, at blanks where it can.
std::vector<std::string> wrap(const std::string& text, float maxWidth) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t newline = text.find('\n', start);
        const std::string paragraph =
            text.substr(start, newline == std::string::npos ? std::string::npos : newline - start);
        std::string line;
        size_t i = 0;
        while (i < paragraph.size()) {
            size_t end = paragraph.find(' ', i);
            if (end == std::string::npos) end = paragraph.size();
            const std::string word = paragraph.substr(i, end - i);
            const std::string candidate = line.empty() ? word : line + " " + word;
            if (!line.empty() && font::width(candidate) > maxWidth) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            i = end + 1;
        }
        lines.push_back(line);
        if (newline == std::string::npos) break;
        start = newline + 1;
    }
    return lines;
}

} // namespace

UiRenderer::~UiRenderer() {
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (buffer_) glDeleteBuffers(1, &buffer_);
    if (font_) glDeleteTextures(1, &font_);
}

bool UiRenderer::init(std::string& error) {
    if (!program_.build("platform/render/gl/ui.vert", "platform/render/gl/ui.frag", error)) return false;
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &buffer_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    const GLsizei stride = sizeof(Vertex);
    const size_t offsets[] = {offsetof(Vertex, position), offsetof(Vertex, local), offsetof(Vertex, color),
                              offsetof(Vertex, shape), offsetof(Vertex, fill)};
    const int sizes[] = {2, 2, 4, 4, 4};
    for (unsigned i = 0; i < 5; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsets[i]));
    }
    glBindVertexArray(0);

    const font::Atlas atlas = font::buildAtlas();
    glGenTextures(1, &font_);
    glBindTexture(GL_TEXTURE_2D, font_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas.width, atlas.height, 0, GL_RED, GL_UNSIGNED_BYTE,
                 atlas.texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

void UiRenderer::addShape(Shape shape, Vec2 min, Vec2 size, Vec4 color, Vec4 fill) {
    const Vec4 s(static_cast<float>(shape), size.x, size.y, 0);
    const Vec2 corners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    for (Vec2 c : corners)
        vertices_.push_back({min + c * size, c, color, s, fill});
}

void UiRenderer::addText(const std::string& text, Vec2 min, Vec2 size, float fontSize, int align, Vec4 color,
                         bool greyed) {
    if (text.empty() || fontSize <= 0) return;
    const float p = fontSize * PixelsPerFontSize; // screen pixels per font pixel
    const std::vector<std::string> lines = wrap(text, size.x / p);
    const float lineHeight = LineRows * p;
    float top = min.y + size.y / 2 + lineHeight * static_cast<float>(lines.size()) / 2;
    const Vec4 fill(1, 1, 1, greyed ? 1.0f : 0.0f);
    const Vec4 shape(static_cast<float>(Shape::Glyph), font::CellColumns * p, font::CellRows * p, p);
    for (const std::string& line : lines) {
        const float w = font::width(line) * p;
        float pen = align == 0 ? min.x : align == 2 ? min.x + size.x - w : min.x + (size.x - w) / 2;
        const float cellTop = top - (LineRows - font::GlyphRows) / 2 * p + p;
        for (char c : line) {
            if (c != ' ') {
                const font::CellUv uv = font::cellUv(c);
                const float left = static_cast<float>(font::extent(c).first);
                const Vec2 lo(pen - (1 + left) * p, cellTop - font::CellRows * p);
                const Vec2 hi = lo + Vec2(font::CellColumns * p, font::CellRows * p);
                const Vertex quad[] = {{{lo.x, lo.y}, {uv.u0, uv.v0}, color, shape, fill},
                                       {{hi.x, lo.y}, {uv.u1, uv.v0}, color, shape, fill},
                                       {{hi.x, hi.y}, {uv.u1, uv.v1}, color, shape, fill},
                                       {{lo.x, lo.y}, {uv.u0, uv.v0}, color, shape, fill},
                                       {{hi.x, hi.y}, {uv.u1, uv.v1}, color, shape, fill},
                                       {{lo.x, hi.y}, {uv.u0, uv.v1}, color, shape, fill}};
                vertices_.insert(vertices_.end(), std::begin(quad), std::end(quad));
            }
            pen += font::advance(c) * p;
        }
        top -= lineHeight;
    }
}

void UiRenderer::drawObject(GameObject& object, bool greyed) {
    if (!object.activeInHierarchy()) return;
    const RectTransform* rect = object.getComponent<RectTransform>();
    if (!rect) return;
    const Transform& t = object.transform();
    const Vec3 scale = t.lossyScale();
    const Vec2 size = rect->sizeDelta * Vec2(std::abs(scale.x), std::abs(scale.y));
    const Vec2 min = Vec2(t.position()) - rect->pivot * size;

    if (const Button* b = object.getComponent<Button>(); b && b->isActiveAndEnabled() && !b->interactable)
        greyed = true;
    const float grey = greyed ? 1.0f : 0.0f;
    if (const Image* image = object.getComponent<Image>(); image && image->isActiveAndEnabled()) {
        Vec4 fill(1, 1, 1, grey);
        if (image->filled) {
            const float amount = image->fillAmount();
            if (image->fillMethod == Image::FillMethod::Horizontal) fill.x = amount;
            if (image->fillMethod == Image::FillMethod::Vertical) fill.y = amount;
            if (image->fillMethod == Image::FillMethod::Radial360) fill.z = amount;
        }
        const Shape shape = spriteShape(image->sprite);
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
        if (value > 0) addShape(Shape::Bar, min, size, slider->fillColor, {value, 1, 1, grey});
    }
    if (const Text* text = object.getComponent<Text>(); text && text->isActiveAndEnabled())
        addText(text->text, min, size, text->fontSize, static_cast<int>(text->align), text->color, greyed);
    for (Transform* child : t.children())
        drawObject(child->gameObject(), greyed);
}

void UiRenderer::draw(Engine& engine, int x, int y, int width, int height) {
    vertices_.clear();
    for (GameObject* o : engine.objects()) {
        if (!o->getComponent<RectTransform>()) continue;
        const Transform* parent = o->transform().parent();
        if (parent && parent->gameObject().getComponent<RectTransform>()) continue; // drawn by its root
        drawObject(*o, false);
    }
    for (const immediate::Control& c : immediate::controls()) {
        addShape(Shape::Button, c.position + Vec2(0, -4), c.size, {0, 0, 0, 0.25f});
        addShape(Shape::Button, c.position, c.size, {0.92f, 0.92f, 0.88f, 0.95f});
        addText(c.label, c.position, c.size, std::min(c.size.y * 0.6f, 30.0f), 1, {0.15f, 0.2f, 0.15f, 1},
                false);
    }
    if (vertices_.empty()) return;

    const float screenW = static_cast<float>(engine.screenWidth());
    const float screenH = static_cast<float>(engine.screenHeight());
    glViewport(x, y, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    program_.use();
    program_.set("uScreen", Vec2(screenW, screenH));
    program_.set("uPixelScale", static_cast<float>(width) / screenW);
    program_.set("uFontSpread", font::Spread);
    program_.set("uFont", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, font_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)),
                 vertices_.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size()));
    glBindVertexArray(0);
    glDisable(GL_BLEND);
}

} // namespace lv::gl
