#include "platform/render/gl/scene_renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "platform/render/gl/gl_api.h"
#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/log.h"
#include "platform/fx/fx.h"
#include "platform/render/gl/gpu_bridge.h"
#include "platform/render/gl/meshes.h"
#include "platform/render/render.h"
#include "platform/render/render_grid.h"
#include "platform/render/shaders.h"

namespace lv::gl {

namespace {

constexpr const char* FlatFragment = "platform/render/gl/flat.frag";

// Calls draw(first, end) for each run of neighbouring instances that same() puts in one batch.
template <class Instances, class Same, class Draw>
void forEachBatch(const Instances& instances, Same same, Draw draw) {
    for (size_t first = 0; first < instances.size();) {
        size_t end = first + 1;
        while (end < instances.size() && same(instances[first], instances[end]))
            ++end;
        draw(first, end);
        first = end;
    }
}

const Vec3 DefaultSunDirection = glm::normalize(Vec3(-0.35f, 0.85f, -0.4f)); // towards the sun
constexpr int ShadowMapSize = 512;
constexpr int ShadowUnit = 3; // the texture unit of the shadow map
constexpr int TextureUnits = 16;
// Things smaller than this (grass tufts, wheels) cast no shadow: thousands of them cost more to draw
// from the sun than their specks of shade are worth.
constexpr float SmallestCaster = 0.22f;
// Opaque things with a bounding sphere larger than this (the land under the field) draw after the
// field, which hides most of them.
constexpr float LargeOpaque = 4.0f;
constexpr float ShadowRadius = 4.5f; // world units round the point the camera looks at

size_t meshIndex(MeshKind kind) {
    return static_cast<size_t>(kind);
}

int modeOf(const Material& m) {
    if (m.shader == "Unlit" || m.shader == "Particle") return 1;
    if (m.shader == "Water") return 2;
    return 0;
}

// Thin meshes whose faces are a few pixels across: lit at their vertices.
bool thin(MeshKind mesh) {
    return mesh == MeshKind::Blades || mesh == MeshKind::Cone;
}

// Meshes of flat faces, one normal a face: their light is exact at the vertices.
bool flatFaced(MeshKind mesh) {
    return mesh == MeshKind::Box || mesh == MeshKind::Plane || mesh == MeshKind::Quad;
}

// The six planes of a view-projection's frustum (a x + b y + c z + d >= 0 inside).
struct Frustum {
    Vec4 planes[6];
    explicit Frustum(const Mat4& m) {
        const Mat4 t = glm::transpose(m);
        planes[0] = t[3] + t[0];
        planes[1] = t[3] - t[0];
        planes[2] = t[3] + t[1];
        planes[3] = t[3] - t[1];
        planes[4] = t[3] + t[2];
        planes[5] = t[3] - t[2];
        for (Vec4& p : planes)
            p /= glm::length(Vec3(p));
    }
    bool touches(Vec3 centre, float radius) const {
        for (const Vec4& p : planes)
            if (glm::dot(Vec3(p), centre) + p.w < -radius) return false;
        return true;
    }
    // Whether the box may hold a sphere that touches: false only when it lies wholly outside a plane,
    // by a margin, so that no sphere touches() takes is in a box turned away.
    bool touchesBox(Vec3 low, Vec3 high) const {
        for (const Vec4& p : planes) {
            const Vec3 n(p);
            const Vec3 corner(n.x >= 0 ? high.x : low.x, n.y >= 0 ? high.y : low.y,
                              n.z >= 0 ? high.z : low.z);
            if (glm::dot(n, corner) + p.w < -1e-3f * (1 + std::abs(p.w))) return false;
        }
        return true;
    }
};

// model drawn at scale of its height, its base (the unit mesh's bottom) where it was.
Mat4 shrunk(const Mat4& model, float scale) {
    Mat4 m = model;
    m[3] -= m[1] * (0.5f * (1 - scale));
    m[1] *= scale;
    return m;
}

float distanceToBox(Vec3 point, Vec3 low, Vec3 high) {
    return glm::length(glm::clamp(point, low, high) - point);
}

// Large opaque things (the land, the shores, the water, the lake bed) lie one under another, seen
// from above: drawn from the highest top down, the depth test turns away what a higher one covers
// before it is shaded. Their depth becomes how far their top lies below the highest.
template <class Instances> void orderFromTheTop(Instances& instances) {
    for (auto& i : instances) {
        const Mat4& m = i.model;
        // A unit mesh's top: a plane has no height of its own.
        const float height = i.mesh == MeshKind::Plane || i.mesh == MeshKind::Quad ? 0 : std::abs(m[1].y);
        i.depth = -(m[3].y + 0.5f * (std::abs(m[0].y) + height + std::abs(m[2].y)));
    }
}

// The instance attributes from firstInstance on: the matrices (3..6) and the sways (7).
void setInstanceAttributes(unsigned matrices, unsigned sways, size_t firstInstance) {
    glBindBuffer(GL_ARRAY_BUFFER, matrices);
    for (unsigned i = 0; i < 4; ++i) {
        glEnableVertexAttribArray(3 + i);
        glVertexAttribPointer(3 + i, 4, GL_FLOAT, GL_FALSE, sizeof(Mat4),
                              reinterpret_cast<const void*>(firstInstance * sizeof(Mat4) + i * sizeof(Vec4)));
        glVertexAttribDivisor(3 + i, 1);
    }
    glBindBuffer(GL_ARRAY_BUFFER, sways);
    glEnableVertexAttribArray(7);
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(Vec4),
                          reinterpret_cast<const void*>(firstInstance * sizeof(Vec4)));
    glVertexAttribDivisor(7, 1);
}

} // namespace

// ---------------------------------------------------------------- textures

TextureCache::~TextureCache() {
    for (auto& [key, entry] : entries_)
        if (entry.name) glDeleteTextures(1, &entry.name);
}

unsigned TextureCache::get(const std::shared_ptr<Texture>& texture) {
    if (!texture) return 0;
    auto found = entries_.find(texture.get());
    if (found != entries_.end() && found->second.texture.lock() != texture) found->second.version = ~0ull;
    const std::uint64_t seen = found != entries_.end() ? found->second.version : ~0ull;
    const RenderTextureView view = viewOf(*texture, seen);
    if (view.glName) return view.glName;

    // A render texture that has no storage yet has nothing to show: draw as if it were not there.
    if (view.isRenderTexture && !view.created) return 0;
    Entry& entry = found != entries_.end() ? found->second : entries_[texture.get()];
    entry.texture = texture;
    if (!entry.name) glGenTextures(1, &entry.name);
    const std::uint64_t version = view.isRenderTexture ? view.version : texture->version;
    if (entry.version == version) return entry.name;
    const int w = texture->width(), h = texture->height();
    // The upload binds on the active unit: put back what that unit held, so an upload never changes
    // which texture another sampler reads.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, entry.name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int* r = view.changed;
    if (view.texels && entry.version != ~0ull && entry.width == w && entry.height == h) {
        // A CPU-held render texture seen before: only what changed since goes up, straight from it.
        if (r[2] > r[0] && r[3] > r[1]) {
            glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
            glTexSubImage2D(GL_TEXTURE_2D, 0, r[0], r[1], r[2] - r[0], r[3] - r[1], GL_RGBA, GL_UNSIGNED_BYTE,
                            view.texels + (static_cast<size_t>(r[1]) * w + r[0]) * 4);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        }
    } else {
        std::vector<std::uint8_t> pixels;
        const std::uint8_t* data = view.texels;
        if (!data) {
            pixels = view.isRenderTexture ? readRenderTexture(*texture) : texture->pixels();
            const size_t expected = static_cast<size_t>(w) * h * 4;
            if (pixels.size() != expected) pixels.assign(expected, 255);
            data = pixels.data();
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
        const GLint filter = texture->linearFiltering ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        entry.width = w;
        entry.height = h;
    }
    entry.version = version;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return entry.name;
}

void TextureCache::sweep() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.texture.expired()) {
            if (it->second.name) glDeleteTextures(1, &it->second.name);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

// ---------------------------------------------------------------- pass timer

const char* PassTimer::name(Pass pass) {
    static const char* const names[] = {"clears",       "collecting and culling",
                                        "shadows",      "opaque lit objects",
                                        "grass shells", "particles",
                                        "transparent",  "UI"};
    return names[pass];
}

namespace {
double clockSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

void PassTimer::beginFrame() {
    sampling_ = enabled_ && seen_++ % SampleEvery == 0;
    if (!sampling_) return;
    glFinish();
    last_ = clockSeconds();
}

void PassTimer::endOf(Pass pass) {
    if (!sampling_) return;
    glFinish();
    const double now = clockSeconds();
    total_[pass] += now - last_;
    last_ = now;
}

void PassTimer::endFrame() {
    if (sampling_) ++frames_;
    sampling_ = false;
}

double PassTimer::milliseconds(Pass pass) const {
    return frames_ ? 1000 * total_[pass] / static_cast<double>(frames_) : 0;
}

// ---------------------------------------------------------------- set-up

SceneRenderer::~SceneRenderer() {
    for (Mesh& m : meshes_) {
        if (m.vao) glDeleteVertexArrays(1, &m.vao);
        if (m.vertices) glDeleteBuffers(1, &m.vertices);
        if (m.indices) glDeleteBuffers(1, &m.indices);
    }
    if (instanceBuffer_) glDeleteBuffers(1, &instanceBuffer_);
    if (swayBuffer_) glDeleteBuffers(1, &swayBuffer_);
    if (particleVao_) glDeleteVertexArrays(1, &particleVao_);
    if (particleCorners_) glDeleteBuffers(1, &particleCorners_);
    if (particleBuffer_) glDeleteBuffers(1, &particleBuffer_);
    if (shadowFramebuffer_) glDeleteFramebuffers(1, &shadowFramebuffer_);
    if (shadowMap_) glDeleteTextures(1, &shadowMap_);
}

bool SceneRenderer::init(std::string& error) {
    // The flat set: the same vertex stages, one constant-colour fragment stage.
    for (const bool flat : {false, true}) {
        Programs& p = flat ? flat_ : real_;
        const auto frag = [flat](const char* file) { return flat ? FlatFragment : file; };
        const std::string_view lighting = shaders::source("platform/render/gl/lighting.glsl");
        for (int variant = 0; variant < LitVariants; ++variant) {
            const int mode = variant == Water ? 2 : variant == Unlit || variant == UnlitTextured ? 1 : 0;
            const bool textured = variant == LitTextured || variant == UnlitTextured;
            const std::string defines =
                fmt::format("#define MODE {}\n{}{}{}", mode, textured ? "#define TEXTURED\n" : "",
                            variant == VertexLit ? "#define VERTEX_LIT\n"
                            : variant == FaceLit ? "#define FACE_LIT\n"
                                                 : "",
                            lighting);
            if (!p.lit[variant].build("platform/render/gl/lit.vert", frag("platform/render/gl/lit.frag"),
                                      error, defines))
                return false;
        }
        if (!p.particle.build("platform/render/gl/particle.vert", frag("platform/render/gl/particle.frag"),
                              error) ||
            !p.shadow.build("platform/render/gl/shadow.vert", "platform/render/gl/shadow.frag", error))
            return false;
    }

    glGenTextures(1, &shadowMap_);
    glBindTexture(GL_TEXTURE_2D, shadowMap_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, ShadowMapSize, ShadowMapSize, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFramebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap_, 0);
    const GLenum noColour = GL_NONE; // glDrawBuffers: OpenGL ES has no glDrawBuffer
    glDrawBuffers(1, &noColour);
    glReadBuffer(GL_NONE);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        error = "the shadow map's framebuffer is not complete";
        return false;
    }
    fallback_ = std::make_shared<Material>("Default", "Standard");
    fallback_->setColor({0.8f, 0.8f, 0.8f, 1});

    glGenBuffers(1, &instanceBuffer_);
    glGenBuffers(1, &swayBuffer_);
    for (MeshKind kind : {MeshKind::Plane, MeshKind::Box, MeshKind::Cylinder, MeshKind::Sphere,
                          MeshKind::Capsule, MeshKind::Cone, MeshKind::Quad, MeshKind::Blades}) {
        const MeshData data = buildMesh(kind);
        Mesh& m = meshes_[meshIndex(kind)];
        glGenVertexArrays(1, &m.vao);
        glBindVertexArray(m.vao);
        glGenBuffers(1, &m.vertices);
        glBindBuffer(GL_ARRAY_BUFFER, m.vertices);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                     data.vertices.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &m.indices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                     data.indices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<const void*>(offsetof(MeshVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<const void*>(offsetof(MeshVertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<const void*>(offsetof(MeshVertex, uv)));
        m.indexCount = static_cast<int>(data.indices.size());
    }

    const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glGenVertexArrays(1, &particleVao_);
    glBindVertexArray(particleVao_);
    glGenBuffers(1, &particleCorners_);
    glBindBuffer(GL_ARRAY_BUFFER, particleCorners_);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glGenBuffers(1, &particleBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, particleBuffer_);
    for (unsigned i = 0; i < 2; ++i) {
        glEnableVertexAttribArray(1 + i);
        glVertexAttribPointer(1 + i, 4, GL_FLOAT, GL_FALSE, 2 * sizeof(Vec4),
                              reinterpret_cast<const void*>(i * sizeof(Vec4)));
        glVertexAttribDivisor(1 + i, 1);
    }
    glBindVertexArray(0);
    return true;
}

// ---------------------------------------------------------------- frame

void SceneRenderer::draw(Engine& engine, int x, int y, int width, int height) {
    glViewport(x, y, width, height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);

    Camera* camera = nullptr;
    for (Camera* c : EnabledList<Camera>::of(engine))
        if (!engine.destroyPending(*c)) {
            camera = c;
            break;
        }
    const Vec4 sky = camera ? camera->background : Vec4(0.1f, 0.1f, 0.12f, 1);
    glClearColor(sky.x, sky.y, sky.z, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    endOf(PassTimer::Clear);
    counts_ = {};
    if (!camera) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }

    const Transform& eye = camera->transform();
    const Quat rotation = eye.rotation();
    cameraPosition_ = eye.position();
    cameraForward_ = rotation * math::Forward;
    cameraRight_ = rotation * math::Right;
    cameraUp_ = rotation * math::Up;
    const Mat4 view = glm::inverse(math::trs(cameraPosition_, rotation, Vec3(1)));
    const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
    const Mat4 projection =
        glm::perspectiveLH_NO(glm::radians(camera->fieldOfView), aspect, camera->nearPlane, camera->farPlane);
    viewProjection_ = projection * view;
    fogColor_ = Vec3(sky);
    fogStart_ = std::min(camera->farPlane * 0.5f, 14.0f);
    fogEnd_ = std::min(camera->farPlane, 45.0f);
    time_ = static_cast<float>(engine.clock().time);

    opaque_.clear();
    large_.clear();
    transparent_.clear();
    casters_.clear();
    registeredDraws_.clear();
    placeSun();
    const Frustum inView(viewProjection_), sunView(lightViewProjection_);
    const Vec3 forward = rotation * math::Forward;
    // A sphere as the culling sees it: the share of its height drawn (0: out of reach), and whether
    // it touches the view and, when large enough to cast, the sun's.
    const auto sight = [&](Vec3 centre, float radius, float drawDistance, bool view, bool sun) {
        Sighting s{detailScale(glm::distance(centre, cameraPosition_), drawDistance), false, false};
        if (s.scale <= 0) return s;
        s.inView = view && inView.touches(centre, radius);
        s.inSun = sun && radius > SmallestCaster && sunView.touches(centre, radius);
        return s;
    };
    // The renderers to test: through the grid, the members of the cells in reach and in view (or in
    // the sun's, when one is large enough to cast), sighted from the spheres the cells keep, and the
    // flat list, sighted below. They come in no set order, so the draws are put in the scene's where
    // it counts: depth ties and the registered shaders.
    std::vector<Candidate>& renderers = candidates_;
    renderers.clear();
    size_t tested = 0;
    if (!indexed_) {
        for (Renderer* r : EnabledList<Renderer>::of(engine))
            renderers.push_back({r, false, {}});
        tested = renderers.size();
    } else if (RendererGrid* grid = RendererGrid::of(engine)) {
        grid->update();
        for (const RendererGrid::Cell& c : grid->cells()) {
            if (c.members.empty() || distanceToBox(cameraPosition_, c.low, c.high) > c.reach) continue;
            const bool seen = inView.touchesBox(c.low, c.high);
            const bool lit = c.largest > SmallestCaster && sunView.touchesBox(c.low, c.high);
            if (!seen && !lit) continue;
            tested += c.members.size();
            for (const RendererGrid::Member& m : c.members) {
                const Sighting s = sight(m.centre, m.radius, m.drawDistance, seen, lit);
                if (s.inView || s.inSun) renderers.push_back({m.renderer, true, s});
            }
        }
        for (Renderer* r : grid->loose())
            renderers.push_back({r, false, {}});
        tested += grid->loose().size();
    }
    // Neighbours in the list mostly share a material (a field of grass items): what the loop needs of
    // one is worked out when it changes. A renderer destroyed during a frame leaves the list as the
    // frame ends, before it is drawn.
    const Material* seen = nullptr;
    Registered* registered = nullptr;
    const ShaderProgram* registeredShader = nullptr;
    bool opaque = true;
    for (size_t i = 0; i < renderers.size(); ++i) {
        // Fetched ahead: the renderers and their transforms lie all over the heap.
        if (i + 8 < renderers.size()) __builtin_prefetch(renderers[i + 8].renderer);
        if (i + 4 < renderers.size()) {
            const char* t = reinterpret_cast<const char*>(&renderers[i + 4].renderer->transform());
            for (int line = 0; line < 4; ++line)
                __builtin_prefetch(t + 64 * line);
        }
        Renderer* r = renderers[i].renderer;
        if (r->mesh == MeshKind::None) continue;
        const Material* material = r->sharedMaterial() ? r->sharedMaterial().get() : fallback_.get();
        if (material != seen) {
            seen = material;
            registered = registeredFor(*material);
            registeredShader = registered ? Shader::find(material->shader) : nullptr;
            opaque = material->color().w >= 0.999f;
        }
        const Mat4& model = r->transform().localToWorld();
        const Vec3 centre(model[3]);
        const float radius = boundingRadius(model);
        // Past its draw distance it is not drawn; over the band before, it grows from its base.
        const Sighting sighting = renderers[i].sighted ? renderers[i].sighting
                                                       : sight(centre, radius, r->drawDistance(), true, true);
        const float scale = sighting.scale;
        if (scale <= 0) continue;
        if (registered) {
            if (sighting.inView) registeredDraws_.push_back({r, registeredShader, registered});
            continue;
        }
        const bool casts = opaque && r->castShadows && sighting.inSun;
        const bool seenNow = sighting.inView;
        if (!casts && !seenNow) continue;
        const Renderer::Sway& sway = r->sway;
        const Instance instance{material,
                                r->mesh,
                                r->castShadows,
                                scale < 1 ? shrunk(model, scale) : model,
                                sway.tilt != 0 ? Vec4(sway.tilt, sway.speed, sway.turn, 1) : Vec4(0),
                                glm::dot(centre - cameraPosition_, forward),
                                0,
                                r};
        if (casts) casters_.push_back(instance);
        if (seenNow) (!opaque ? transparent_ : radius > LargeOpaque ? large_ : opaque_).push_back(instance);
    }

    std::sort(registeredDraws_.begin(), registeredDraws_.end(),
              [](const RegisteredDraw& a, const RegisteredDraw& b) {
                  return Engine::inSceneOrder(*a.renderer, *b.renderer);
              });
    counts_.drawn =
        static_cast<int>(opaque_.size() + large_.size() + transparent_.size() + registeredDraws_.size());
    counts_.casters = static_cast<int>(casters_.size());
    counts_.tested = static_cast<int>(tested);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    endOf(PassTimer::Collect);
    upload(casters_, false);
    drawShadows(casters_);
    endOf(PassTimer::Shadows);
    upload(opaque_, false);

    glViewport(x, y, width, height);
    glCullFace(GL_BACK);
    glActiveTexture(GL_TEXTURE0 + ShadowUnit);
    glBindTexture(GL_TEXTURE_2D, shadowMap_);
    glActiveTexture(GL_TEXTURE0);
    drawBatches(opaque_, false);
    endOf(PassTimer::Opaque);
    for (const RegisteredDraw& d : registeredDraws_)
        drawRegistered(d);
    endOf(PassTimer::Registered);
    // The large ones after the field: the land under it fails the depth test instead of being shaded
    // and then covered.
    orderFromTheTop(large_);
    upload(large_, false);
    drawBatches(large_, false);
    endOf(PassTimer::Opaque);
    drawParticles(engine);
    endOf(PassTimer::Particles);
    upload(transparent_, true);
    drawBatches(transparent_, true);
    endOf(PassTimer::Transparent);

    glBindVertexArray(0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    textures_.sweep();
}

void SceneRenderer::useMaterial(Program& lit, const Material& material, MeshKind mesh, unsigned texture) {
    lit.set("uColor", material.color());
    lit.set("uBaseShade", thin(mesh) ? 0.45f : 0.0f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    lit.set("uOffset", material.textureOffset("_MainTex"));
    if (modeOf(material) == 2) {
        // Water deepens away from the islands' rectangles (x0, z0, x1, z1), to _DeepColor.
        lit.set("uDeepColor",
                material.hasProperty("_DeepColor") ? material.color("_DeepColor") : material.color());
        lit.set("uIsland", material.hasProperty("_Island") ? material.color("_Island") : Vec4(0));
        lit.set("uPlatform", material.hasProperty("_Platform") ? material.color("_Platform") : Vec4(0));
    }
}

std::vector<const Renderer*> SceneRenderer::drawnRenderers() const {
    std::vector<const Renderer*> drawn;
    for (const std::vector<Instance>* list : {&opaque_, &large_, &transparent_, &casters_})
        for (const Instance& i : *list)
            drawn.push_back(i.renderer);
    for (const RegisteredDraw& d : registeredDraws_)
        drawn.push_back(d.renderer);
    // A caster in view is in two lists.
    std::sort(drawn.begin(), drawn.end());
    drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
    return drawn;
}

void SceneRenderer::upload(std::vector<Instance>& instances, bool transparent) {
    // The culling gathers instances in no set order: ties in depth go by the scene's.
    const auto inSceneOrder = [](const Instance& a, const Instance& b) {
        return Engine::inSceneOrder(*a.renderer, *b.renderer);
    };
    if (transparent)
        std::stable_sort(instances.begin(), instances.end(), [&](const Instance& a, const Instance& b) {
            return a.depth != b.depth ? a.depth > b.depth : inSceneOrder(a, b);
        });
    else {
        // Runs by material and mesh, each drawn near to far and the runs by their nearest, so that
        // the depth test turns away what nearer ones cover before it is shaded (and the order does
        // not hang on where the materials lie in memory).
        const auto sameRun = [](const Instance& a, const Instance& b) {
            return a.material == b.material && a.mesh == b.mesh && a.casts == b.casts;
        };
        std::stable_sort(instances.begin(), instances.end(), [&](const Instance& a, const Instance& b) {
            if (a.material != b.material) return a.material < b.material;
            if (a.mesh != b.mesh) return a.mesh < b.mesh;
            if (a.casts != b.casts) return a.casts < b.casts;
            return a.depth != b.depth ? a.depth < b.depth : inSceneOrder(a, b);
        });
        forEachBatch(instances, sameRun, [&](size_t first, size_t end) {
            for (size_t i = first; i < end; ++i)
                instances[i].nearest = instances[first].depth;
        });
        std::stable_sort(instances.begin(), instances.end(),
                         [](const Instance& a, const Instance& b) { return a.nearest < b.nearest; });
    }
    matrices_.clear();
    sways_.clear();
    for (const Instance& i : instances) {
        matrices_.push_back(i.model);
        sways_.push_back(i.sway);
    }
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(matrices_.size() * sizeof(Mat4)), matrices_.data(),
                 GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, swayBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sways_.size() * sizeof(Vec4)), sways_.data(),
                 GL_STREAM_DRAW);
}

// The sun's orthographic view over the ground round the point the camera looks at, moved in whole
// shadow-map texels so that shadow edges do not crawl as the camera follows.
void SceneRenderer::placeSun() {
    const Light* light = Light::main();
    sunDirection_ = light ? light->towardLight() : DefaultSunDirection;
    const Vec3 SunDirection = sunDirection_;
    float t = 6;
    if (cameraForward_.y < -0.05f) t = std::clamp(-cameraPosition_.y / cameraForward_.y, 1.0f, 12.0f);
    Vec3 focus = cameraPosition_ + cameraForward_ * t * 0.8f;
    const Quat sun = math::lookRotation(-SunDirection);
    const Vec3 right = sun * math::Right, up = sun * math::Up;
    const float texel = 2 * ShadowRadius / ShadowMapSize;
    const float fx = glm::dot(focus, right), fy = glm::dot(focus, up);
    focus += right * (std::round(fx / texel) * texel - fx) + up * (std::round(fy / texel) * texel - fy);
    const Mat4 view = glm::inverse(math::trs(focus + SunDirection * 30.0f, sun, Vec3(1)));
    const Mat4 projection =
        glm::orthoLH_NO(-ShadowRadius, ShadowRadius, -ShadowRadius, ShadowRadius, 1.0f, 80.0f);
    lightViewProjection_ = projection * view;
}

void SceneRenderer::drawShadows(const std::vector<Instance>& instances) {
    GLint target = 0, scissor[4] = {};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer_);
    glViewport(0, 0, ShadowMapSize, ShadowMapSize);
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_DEPTH_BUFFER_BIT);
    // The edge texels stay clear, so that a tap beyond the map (clamped to its edge) finds the sun.
    glEnable(GL_SCISSOR_TEST);
    glScissor(1, 1, ShadowMapSize - 2, ShadowMapSize - 2);
    // Back faces only: the lit side of a closed mesh never shades itself.
    glCullFace(GL_FRONT);
    p_->shadow.use();
    p_->shadow.set("uLightViewProjection", lightViewProjection_);
    p_->shadow.set("uTime", time_);
    forEachBatch(
        instances,
        [](const Instance& a, const Instance& b) {
            return a.material == b.material && a.mesh == b.mesh && a.casts == b.casts;
        },
        [&](size_t first, size_t end) {
            if (!instances[first].casts) return;
            const Mesh& mesh = meshes_[meshIndex(instances[first].mesh)];
            glBindVertexArray(mesh.vao);
            setInstanceAttributes(instanceBuffer_, swayBuffer_, first);
            glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr,
                                    static_cast<GLsizei>(end - first));
        });
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
}

void SceneRenderer::drawBatches(const std::vector<Instance>& instances, bool transparent) {
    if (instances.empty()) return;
    if (transparent) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
    }
    for (Program& lit : p_->lit) {
        setFrameUniforms(lit);
        lit.set("uTexture", 0);
    }
    const Program* current = &p_->lit[LitVariants - 1]; // the last one set up
    forEachBatch(
        instances,
        [](const Instance& a, const Instance& b) { return a.material == b.material && a.mesh == b.mesh; },
        [&](size_t first, size_t end) {
            const Mesh& mesh = meshes_[meshIndex(instances[first].mesh)];
            const Material& material = *instances[first].material;
            const MeshKind kind = instances[first].mesh;
            const unsigned texture = textures_.get(material.texture("_MainTex"));
            const int mode = modeOf(material);
            const LitVariant variant = mode == 2         ? Water
                                       : mode == 1       ? (texture ? UnlitTextured : Unlit)
                                       : texture         ? LitTextured
                                       : thin(kind)      ? VertexLit
                                       : flatFaced(kind) ? FaceLit
                                                         : Lit;
            Program& lit = p_->lit[variant];
            if (&lit != current) lit.use();
            current = &lit;
            useMaterial(lit, material, kind, texture);
            glBindVertexArray(mesh.vao);
            setInstanceAttributes(instanceBuffer_, swayBuffer_, first);
            glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr,
                                    static_cast<GLsizei>(end - first));
        });
    if (transparent) {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }
}

// What every lit program takes from the frame: the view, the time, the sun, the fog and the shadows.
void SceneRenderer::setFrameUniforms(Program& program) const {
    program.use();
    program.set("uViewProjection", viewProjection_);
    program.set("uTime", time_);
    program.set("uSunDirection", sunDirection_);
    program.set("uCameraPosition", cameraPosition_);
    program.set("uFogColor", fogColor_);
    program.set("uFogStart", fogStart_);
    program.set("uFogEnd", fogEnd_);
    program.set("uShadowMap", ShadowUnit);
    program.set("uShadowMatrix", lightViewProjection_);
}

SceneRenderer::Registered* SceneRenderer::registeredFor(const Material& material) {
    if (Shader::builtIn(material.shader)) return nullptr;
    const ShaderProgram* shader = Shader::find(material.shader);
    if (!shader) {
        if (unknown_.insert(material.shader).second)
            Log::error(fmt::format("Render: no shader \"{}\" for the material \"{}\"; its materials draw as "
                                   "\"Standard\"",
                                   Log::excerpt(material.shader), Log::excerpt(material.name)));
        return nullptr;
    }
    Registered& r = registered_[material.shader];
    if (r.serial == shader->serial) return r.ok ? &r : nullptr;
    r.serial = shader->serial;
    r.ok = false;
    r.real.clear();
    r.flat.clear();
    std::string error;
    for (size_t i = 0; i < shader->passes.size() && error.empty(); ++i) {
        const ShaderProgram::Pass& pass = shader->passes[i];
        const std::string vertex = fmt::format("{} pass {} (vertex)", shader->name, i + 1);
        const std::string fragment = fmt::format("{} pass {} (fragment)", shader->name, i + 1);
        auto real = std::make_unique<Program>();
        auto flat = std::make_unique<Program>();
        if (real->buildSources(pass.vertex, vertex, pass.fragment, fragment, error, pass.defines) &&
            flat->buildSources(pass.vertex, vertex, shaders::source(FlatFragment), FlatFragment, error,
                               pass.defines)) {
            r.real.push_back(std::move(real));
            r.flat.push_back(std::move(flat));
        }
    }
    if (!error.empty()) {
        Log::error(
            fmt::format("Render: the shader \"{}\" does not build; its materials draw as \"Standard\": {}",
                        shader->name, error));
        r.real.clear();
        r.flat.clear();
        return nullptr;
    }
    r.ok = true;
    return &r;
}

// The texture unit of a registered shader's n-th texture property: in order, round the shadow map's.
namespace {
int textureUnit(int n) {
    return n < ShadowUnit ? n : n + 1;
}
} // namespace

void SceneRenderer::drawRegistered(const RegisteredDraw& draw) {
    const Renderer& renderer = *draw.renderer;
    const Material& m = *renderer.sharedMaterial();
    const ShaderProgram& shader = *draw.shader;
    using Kind = ShaderProgram::Kind;
    // The textures go on their units once, for every pass.
    unsigned bound[TextureUnits] = {};
    int textures = 0;
    for (const ShaderProgram::Property& p : shader.properties)
        if (p.kind == Kind::Texture && textureUnit(textures) < TextureUnits) {
            const int unit = textureUnit(textures++);
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            bound[unit] = textures_.get(m.texture(p.property));
            glBindTexture(GL_TEXTURE_2D, bound[unit]);
        }
    glActiveTexture(GL_TEXTURE0);
    // A property's value, else its fallback property's, else its fallback.
    const auto value = [&](const ShaderProgram::Property& p) -> Vec4 {
        std::string_view from = p.property;
        if (!m.hasProperty(from)) {
            if (p.fallbackProperty.empty() || !m.hasProperty(p.fallbackProperty)) return p.fallback;
            from = p.fallbackProperty;
        }
        return p.kind == Kind::Float ? Vec4(m.getFloat(from)) : m.color(from);
    };
    const Mesh& mesh = meshes_[meshIndex(renderer.mesh)];
    glBindVertexArray(mesh.vao);
    for (unsigned i = 0; i < 5; ++i)
        glDisableVertexAttribArray(3 + i);
    const Mat4& model = renderer.transform().localToWorld();
    for (size_t i = 0; i < shader.passes.size(); ++i) {
        const ShaderProgram::Pass& pass = shader.passes[i];
        Program& program = flat() ? *draw.programs->flat[i] : *draw.programs->real[i];
        setFrameUniforms(program);
        program.set("uModel", model);
        for (const auto& [name, constant] : pass.constants)
            program.set(name.c_str(), constant);
        int texture = 0;
        for (const ShaderProgram::Property& p : shader.properties) {
            if (p.kind != Kind::Texture) {
                const Vec4 v = value(p);
                if (p.kind == Kind::Float)
                    program.set(p.uniform.c_str(), v.x);
                else
                    program.set(p.uniform.c_str(), v);
                continue;
            }
            const int unit = textureUnit(texture++);
            if (unit >= TextureUnits) continue;
            program.set(p.uniform.c_str(), unit);
            if (!p.flag.empty()) program.set(p.flag.c_str(), bound[unit] ? 1 : 0);
        }
        if (pass.cullBackFaces)
            glEnable(GL_CULL_FACE);
        else
            glDisable(GL_CULL_FACE);
        glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr,
                                std::max(pass.instances, 1));
    }
    glEnable(GL_CULL_FACE);
}

void SceneRenderer::drawParticles(Engine& engine) {
    std::vector<Vec4> data;
    for (ParticleSystem* system : EnabledList<ParticleSystem>::of(engine))
        for (const ParticleSystem::Particle& p : system->particles()) {
            Vec4 colour = p.color;
            if (system->rendererMaterial && system->rendererMaterial->shader == "Particle")
                colour *= system->rendererMaterial->color();
            data.push_back(Vec4(p.position, p.size));
            data.push_back(colour);
        }
    if (data.empty()) return;
    p_->particle.use();
    p_->particle.set("uViewProjection", viewProjection_);
    p_->particle.set("uCameraRight", cameraRight_);
    p_->particle.set("uCameraUp", cameraUp_);
    glBindVertexArray(particleVao_);
    glBindBuffer(GL_ARRAY_BUFFER, particleBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(Vec4)), data.data(),
                 GL_STREAM_DRAW);
    glDisable(GL_CULL_FACE);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(data.size() / 2));
    glEnable(GL_CULL_FACE);
}

} // namespace lv::gl
