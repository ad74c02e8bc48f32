// Texture painting: canvases that install their own render textures in a renderer's materials, brush
// records, painting a brush at a world point of a flat, horizontal canvas, and reset.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/math/math.h"
#include "platform/render/gpu/gpu.h"
#include "platform/render/render.h"

namespace lv {

// How a stamp texel (colour s, alpha a after the tint; bytes 0..255) meets a pixel d:
//   AlphaBlend  rgb = s*a + d*(1-a), alpha = a + d.a*(1-a)
//   Replace     the pixel becomes the stamp texel (inside the stamp's square; the dot: its disc)
//   Add         rgb = d + s*a, alpha = d.a + a (saturating)
//   Multiply    rgb = d * (s*a + (1-a)), alpha kept
//   Max         rgb = max(d, s*a), alpha = max(d.a, a)
// Texels whose alpha is 0 leave the pixel as it is, except with Replace.
enum class BlendMode { AlphaBlend, Replace, Add, Multiply, Max };

// A stamp: texture (RGBA; its alpha is the stamp's shape; none = a soft round dot), size as a fraction
// of the painted texture's width (read clamped to 0..1), rotation in degrees, colour and blend mode.
// The texture is sampled bilinearly when its linearFiltering is set, else nearest; it is uploaded once
// and again only when its version changes.
struct Brush {
    std::shared_ptr<Texture> texture;
    float scale = 0.05f;
    float rotateAngle = 0; // counter-clockwise in texture space (u right, v up)
    Vec4 color{1, 1, 1, 1};
    BlendMode colorBlend = BlendMode::AlphaBlend;
};

// Paints the renderer on the same object. For each configured material it replaces the named texture
// property with its own render texture when it starts (the texture's size, RGBA8, linear, same
// filtering, no depth, filled with a copy of it). A material whose property holds no texture gets
// none: one warning line, and nothing is painted there. Canvases work on the renderer's own material
// instance (Renderer::material()).
//
// The canvas mesh is a unit plane in the object's local x-z plane, centred on the object: local point
// (x, y, z) lies over texture coordinate u = x + 0.5, v = z + 0.5 (v up the texture's rows, which run
// from the bottom); local y is ignored, so a point above or below the plane paints straight under it.
class PaintCanvas : public Behaviour<PaintCanvas> {
public:
    struct PaintSet {
        int materialIndex = 0; // index among the renderer's materials (0: its material, the only one)
        std::string property = "_MainTex";
    };
    std::vector<PaintSet> paintSets;

    PaintCanvas() = default;
    // A copy (instantiate) takes the paint sets only; it installs textures of its own when it starts.
    PaintCanvas(const PaintCanvas& other) : Behaviour<PaintCanvas>(other), paintSets(other.paintSets) {}

    void start() override;
    // Releases the render textures and puts the original textures back where they still hold ours.
    void onDestroy() override;

    // Stamps brush at the texture point under worldPoint. A point off the mesh surface gives one
    // warning line and is stamped at the nearest point of the surface; a point that cannot be placed
    // at all (not finite, or a collapsed transform) gives a warning line and paints nothing. Before the
    // canvas is initialised nothing is painted. Returns whether it painted.
    bool paint(const Brush& brush, Vec3 worldPoint);
    // Stamps brush at each of worldPoints in turn, as paint() does, with at most one warning of each
    // kind for them all. Each texture records the stamps as one change, the rectangle round them all,
    // so that a reader sees one rectangle however many stamps a frame makes. Returns the stamps made
    // (each point counts once when it painted any texture).
    int paint(const Brush& brush, std::span<const Vec3> worldPoints);
    // Releases the render textures and sets them up afresh from the materials' original textures
    // (those they held when the canvas started), as new texture objects. Nothing before start.
    void resetCanvas();
    bool initialized() const { return initialized_; }
    // The render texture installed for paint set i (null when none).
    std::shared_ptr<gpu::RenderTexture> renderTexture(size_t i = 0) const;

    // Texture coordinate of worldPoint on this canvas's mesh (see above), clamped to the surface;
    // offMesh tells whether it had to be clamped (a non-finite coordinate reads as the middle, off).
    Vec2 textureCoordinate(Vec3 worldPoint, bool& offMesh) const;
    // The radius of brush's stamp in world units along the canvas's x (0 when it stamps nothing): its
    // size is a share of the texture's width, which spans the mesh.
    float stampRadius(const Brush& brush) const;

    static void resetAll(); // every active, initialised canvas of the scene; one info line

private:
    struct Installed {
        std::shared_ptr<Texture> original;
        std::shared_ptr<gpu::RenderTexture> target;
        std::shared_ptr<Material> material; // where target was installed
    };
    void install(bool fromMaterials);
    static Vec2 surfacePoint(Vec3 local, bool& offMesh); // textureCoordinate of a local point
    void releaseTargets();

    std::vector<Installed> installed_;
    bool initialized_ = false;
    std::vector<Vec2> places_; // texture points of the stamps being made
};

namespace paint {
// Stamps brush at texture coordinate uv (0..1; the stamp may hang over the edges) of target, on the
// GPU backend in use, touching only the stamp's bounding square. target must be a created RGBA8
// render texture with random write (else an error line). Returns whether any pixel was in reach;
// touched, when given, receives the rectangle it may have changed (empty when none).
bool stamp(gpu::RenderTexture& target, const Brush& brush, Vec2 uv, gpu::PixelRect* touched = nullptr);
// Drops the stamp kernel and the uploaded brush textures; call before gpu::shutdown(). A change of
// backend is noticed by itself.
void releaseResources();
// The CPU backend lays the game's stamps (unturned soft dots laid over by alpha) eight pixels at once
// where the machine has SSE2 (on by default), else pixel by pixel; both give the same bytes.
void setSimdStamp(bool on);
} // namespace paint

} // namespace lv
