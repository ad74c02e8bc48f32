// Texture painting: canvases that install their own render textures in a renderer's materials, brush
// records, painting a brush at a world point of a flat, horizontal canvas, and reset.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/math/math.h"
#include "platform/render/gpu/gpu.h"
#include "platform/render/render.h"

namespace lv {

enum class BlendMode { AlphaBlend, Replace, Add, Multiply, Max };

// A stamp: texture (RGBA; its alpha is the stamp's shape; none = a soft round dot), size as a fraction
// of the painted texture's width (read clamped to 0..1), rotation in degrees, colour and blend mode.
struct Brush {
    std::shared_ptr<Texture> texture;
    float scale = 0.05f;
    float rotateAngle = 0;
    Vec4 color{1, 1, 1, 1};
    BlendMode colorBlend = BlendMode::AlphaBlend;
};

// Paints the renderer on the same object. For each configured material it replaces the named texture
// property with its own render texture when it starts (the texture's size, RGBA8, linear, same
// filtering, no depth, filled with a copy of it). A material whose property holds no texture gets
// none: one warning line, and nothing is painted there.
class PaintCanvas : public Behaviour<PaintCanvas> {
public:
    struct PaintSet {
        int materialIndex = 0; // index among the renderer's materials (0: its material)
        std::string property = "_MainTex";
    };
    std::vector<PaintSet> paintSets;

    void start() override;
    void onDestroy() override;

    // Stamps brush at the texture point under worldPoint. A point off the mesh surface gives one
    // warning line and is stamped at the nearest point of the surface. Returns whether it painted.
    bool paint(const Brush& brush, Vec3 worldPoint);
    // Releases the render textures and sets them up afresh from the materials' original textures.
    void resetCanvas();
    bool initialized() const { return initialized_; }
    // The render texture installed for paint set i (null when none).
    std::shared_ptr<gpu::RenderTexture> renderTexture(size_t i = 0) const;

    // Texture coordinate of worldPoint on this canvas's mesh (a unit plane/quad in the object's x-z
    // plane, centred on it), clamped to the surface; offMesh tells whether it had to be clamped.
    Vec2 textureCoordinate(Vec3 worldPoint, bool& offMesh) const;

    static void resetAll(); // every canvas of the scene

private:
    struct Installed {
        std::shared_ptr<Texture> original;
        std::shared_ptr<gpu::RenderTexture> target;
    };
    std::vector<Installed> installed_;
    bool initialized_ = false;
};

namespace paint {
// Stamps brush at texture coordinate uv (0..1) of target, on the GPU backend in use.
void stamp(gpu::RenderTexture& target, const Brush& brush, Vec2 uv);
} // namespace paint

} // namespace lv
