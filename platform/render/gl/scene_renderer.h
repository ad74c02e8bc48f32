// Draws a scene with OpenGL: every active renderer through the main camera (instanced by mesh and
// material), the shaders the game registers (Shader::add), the water, and particles as billboards.
// It only reads the scene.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/gl/program.h"
#include "platform/render/render.h"

namespace lv::gl {

// GL textures made from the scene's textures, uploaded again when their pixels change.
class TextureCache {
public:
    TextureCache() = default;
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The GL texture to sample for texture (a render texture's own when it has one here).
    unsigned get(const std::shared_ptr<Texture>& texture);
    // Forgets textures that are gone.
    void sweep();

private:
    struct Entry {
        std::weak_ptr<Texture> texture;
        unsigned name = 0;
        std::uint64_t version = ~0ull;
        int width = 0, height = 0; // of the GL storage made; 0: none yet
    };
    std::map<const Texture*, Entry> entries_;
};

// Where a frame's drawing time goes, pass by pass. One frame in SampleEvery is timed: it finishes the
// GL work at every pass boundary (a software rasteriser does its work late, so only a finish puts it
// in the right pass) and reads the clock there; the other frames run untouched. Off until enabled.
class PassTimer {
public:
    // Registered: the materials of registered shaders.
    enum Pass { Clear, Collect, Shadows, Opaque, Registered, Particles, Transparent, Ui, Count };
    static constexpr int SampleEvery = 8;
    static const char* name(Pass pass);

    void enable() { enabled_ = true; }
    bool enabled() const { return enabled_; }
    void beginFrame();     // starts the clock on a sampled frame
    void endOf(Pass pass); // the pass that ends here
    void endFrame();
    double milliseconds(Pass pass) const; // mean per sampled frame
    long frames() const { return frames_; }

private:
    bool enabled_ = false;
    bool sampling_ = false;
    long seen_ = 0, frames_ = 0;
    double last_ = 0;
    double total_[Count] = {};
};

class SceneRenderer {
public:
    SceneRenderer() = default;
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Needs a current GL 3.3 context; false with the reason.
    bool init(std::string& error);
    // Draws into the bound framebuffer's viewport rectangle; its aspect is the camera's.
    void draw(Engine& engine, int x, int y, int width, int height);

    TextureCache& textures() { return textures_; }
    // What the last frame drew: instances in view (those of registered shaders included) and shadow
    // casters; and the renderers its culling tested one by one.
    struct Counts {
        int drawn = 0, casters = 0;
        int tested = 0;
    };
    Counts counts() const { return counts_; }
    // Times the passes into timer when it is enabled.
    void setTimer(PassTimer* timer) { timer_ = timer; }
    // Flat: every pass draws the same draws with the same state through one constant-colour fragment
    // stage, the floor of what the real shading costs.
    void setFlat(bool flat) { p_ = flat ? &flat_ : &real_; }
    bool flat() const { return p_ == &flat_; }
    // Off: the culling tests every enabled renderer one by one instead of going through the
    // RendererGrid, the check the grid is held to (the same drawn, in the same order).
    void setIndexed(bool indexed) { indexed_ = indexed; }
    // The renderers the last frame drew (in view, or casting a shadow into it), in no set order.
    std::vector<const Renderer*> drawnRenderers() const;

private:
    struct Mesh {
        unsigned vao = 0, vertices = 0, indices = 0;
        int indexCount = 0;
    };
    struct Instance {
        const Material* material;
        MeshKind mesh;
        bool casts; // casts a shadow
        Mat4 model;
        Vec4 sway;     // Renderer::Sway and 1 when on, else zeros
        float depth;   // from the camera
        float nearest; // the depth of the nearest of its run (material, mesh, casts), set by upload
        const Renderer* renderer; // its scene order breaks ties
    };
    // Sorts instances into runs that draw together and uploads their matrices.
    void upload(std::vector<Instance>& instances, bool transparent);
    void drawBatches(const std::vector<Instance>& instances, bool transparent);
    void placeSun();
    void drawShadows(const std::vector<Instance>& instances);
    // A registered shader's programs for this context, a pair a pass, built when first drawn.
    struct Registered {
        std::uint64_t serial = 0; // of the registration built
        bool ok = false;
        std::vector<std::unique_ptr<Program>> real, flat;
    };
    struct RegisteredDraw {
        Renderer* renderer;
        const ShaderProgram* shader;
        Registered* programs;
    };
    // The programs of material's registered shader; null for a built-in one, or (after one error
    // line) one that is unknown or does not build: those draw as "Standard".
    Registered* registeredFor(const Material& material);
    void drawRegistered(const RegisteredDraw& draw);
    void setFrameUniforms(Program& program) const;
    void drawParticles(Engine& engine);
    void useMaterial(Program& lit, const Material& material, MeshKind mesh, unsigned texture);

    // The lit programs, one a variant (Lit, LitTextured, Unlit, UnlitTextured, Water, VertexLit for
    // thin meshes, FaceLit for flat-faced ones): software rasterisers run every side of a branch.
    enum LitVariant { Lit, LitTextured, Unlit, UnlitTextured, Water, VertexLit, FaceLit, LitVariants };
    struct Programs {
        Program lit[LitVariants];
        Program particle, shadow;
    };
    Programs real_, flat_;
    Programs* p_ = &real_; // the set this frame draws with
    unsigned shadowFramebuffer_ = 0, shadowMap_ = 0;
    Mat4 lightViewProjection_{1};
    Vec3 sunDirection_{0, 1, 0}; // toward the scene's light, set each frame
    Mesh meshes_[9];
    unsigned instanceBuffer_ = 0, swayBuffer_ = 0;
    unsigned particleVao_ = 0, particleCorners_ = 0, particleBuffer_ = 0;
    TextureCache textures_;
    std::shared_ptr<Material> fallback_;
    std::vector<Instance> opaque_, large_, transparent_, casters_;
    std::vector<RegisteredDraw> registeredDraws_;
    // What the culling found of a renderer: the share of its height drawn (0: out of reach), and
    // whether it touches the view and the sun's (a caster large enough).
    struct Sighting {
        float scale = 0;
        bool inView = false, inSun = false;
    };
    struct Candidate {
        Renderer* renderer;
        bool sighted; // from its cell's sphere; else sighted from its transform
        Sighting sighting;
    };
    std::vector<Candidate> candidates_; // this frame's renderers to test
    bool indexed_ = true;
    std::map<std::string, Registered, std::less<>> registered_;
    std::set<std::string, std::less<>> unknown_; // shader names already reported
    std::vector<Mat4> matrices_;
    std::vector<Vec4> sways_;
    // This frame's camera.
    Mat4 viewProjection_{1};
    Vec3 cameraPosition_{0}, cameraForward_{0, 0, 1}, cameraRight_{1, 0, 0}, cameraUp_{0, 1, 0};
    Vec3 fogColor_{1};
    float fogStart_ = 20, fogEnd_ = 60;
    float time_ = 0;
    PassTimer* timer_ = nullptr;
    Counts counts_;
    void endOf(PassTimer::Pass pass) {
        if (timer_) timer_->endOf(pass);
    }
};

} // namespace lv::gl
