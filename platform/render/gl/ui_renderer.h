// Draws the screen-space UI of a scene: images (plain, sprites, filled), sliders, rich text in the
// UI's TrueType font, buttons (greyed when not interactable) and the immediate-mode controls. The
// immediate-mode controls first, then the UI's strata (ui::strata: roots by layer, each followed by
// its shown modal panels), each in hierarchy order, parents under their children; the keyboard and pad
// focus's ring round the focused control (platform/ui/focus.h); the ads' banner and overlay last. It only
// reads the scene.
#pragma once

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/gl/program.h"
#include "platform/render/gl/scene_renderer.h"

namespace lv::gl {

class UiRenderer {
public:
    UiRenderer() = default;
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    bool init(std::string& error);
    // Draws into the viewport rectangle, which shows the engine's whole screen.
    void draw(Engine& engine, int x, int y, int width, int height);
    // The quads of a frame's UI, back to front, without drawing them (for draw and its tests).
    void layout(Engine& engine);

    enum class Shape {
        Rect = 0,
        Button = 1,
        Knob = 2,
        StickBase = 3,
        Coin = 4,
        Glyph = 5,
        Bar = 6,
        Picture = 7,
        Ring = 8
    };
    struct Vertex {
        Vec2 position;
        Vec2 local; // 0..1 across a shape; a glyph's atlas texel coordinates
        Vec4 color;
        Vec4 shape; // kind, width, height (a glyph: font size), a glyph's atlas texel (pixels)
        Vec4 fill;  // across, upward, around, greyed
    };

    // Shape quads and text, in screen pixels; for the renderer and its tests. Text is a label's: its
    // rich-text tags are read, and its sizes (fontSize and those of the tags) are scaled by scale.
    void addShape(Shape shape, Vec2 min, Vec2 size, Vec4 color, Vec4 fill = {1, 1, 1, 0});
    void addText(const std::string& text, Vec2 min, Vec2 size, float fontSize, int align, Vec4 color,
                 bool greyed, float scale = 1);
    const std::vector<Vertex>& vertices() const { return vertices_; }
    void clear() { vertices_.clear(); }

private:
    void drawObject(GameObject& object, bool greyed, bool stratum);
    void uploadFont();

    // The programs by shape kind, and for each kind but glyphs one that fills around.
    static constexpr int Kinds = 9;
    static int programOf(const Vertex& v);
    Program programs_[2 * Kinds];
    unsigned vao_ = 0, buffer_ = 0, font_ = 0;
    std::vector<Vertex> vertices_;
    // The texture of each picture quad, by its first vertex.
    std::vector<std::pair<size_t, std::shared_ptr<Texture>>> pictures_;
    TextureCache textures_;
    bool fontUploaded_ = false;
    unsigned fontVersion_ = 0;
    int fontHeight_ = 0;
};

} // namespace lv::gl
