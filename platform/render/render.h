// What the game sees of rendering: materials with named properties, textures, meshes made in code,
// renderers with their own material instances, cameras, and assets found by path.
//
// The renderer (in the window host) reads these; nothing here draws, so the same scene runs headless.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/core.h"
#include "platform/core/registry.h"
#include "platform/math/math.h"
#include "platform/render/render_grid.h"

namespace lv {

// Pixels in memory, 8-bit RGBA, rows from the bottom. GPU-side textures come with the GPU module.
class Texture {
public:
    Texture(std::string name, int width, int height);
    virtual ~Texture() = default;
    Texture(const Texture&) = default;
    Texture& operator=(const Texture&) = default;
    const std::string& name() const { return name_; }
    int width() const { return width_; }
    int height() const { return height_; }
    std::vector<std::uint8_t>& pixels() { return pixels_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    void fill(Vec4 colour);
    bool linearFiltering = true;
    std::uint64_t version = 0; // raised when the pixels change, so uploads can be skipped

protected:
    struct NoPixels {};
    // For textures whose pixels live elsewhere (render textures): no memory for pixels().
    Texture(std::string name, int width, int height, NoPixels);

private:
    std::string name_;
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};

// A shader name and named properties. Copies are independent; copyPropertiesFrom keeps the name.
class Material {
public:
    explicit Material(std::string name = "Material", std::string shader = "Standard");

    std::string name;
    std::string shader; // "Standard", "Unlit", "Water", "Particle", or one the game registers

    Vec4 color(std::string_view property = "_Color") const;
    void setColor(std::string_view property, Vec4 value);
    void setColor(Vec4 value) { setColor("_Color", value); }
    float getFloat(std::string_view property) const;
    void setFloat(std::string_view property, float value);
    std::shared_ptr<Texture> texture(std::string_view property = "_MainTex") const;
    void setTexture(std::string_view property, std::shared_ptr<Texture> texture);
    Vec2 textureOffset(std::string_view property = "_MainTex") const;
    void setTextureOffset(std::string_view property, Vec2 offset);
    bool hasProperty(std::string_view property) const;

    // Takes the shader and every property of other; keeps this material's name.
    void copyPropertiesFrom(const Material& other);

private:
    std::map<std::string, Vec4, std::less<>> colors_;
    std::map<std::string, float, std::less<>> floats_;
    std::map<std::string, std::shared_ptr<Texture>, std::less<>> textures_;
    std::map<std::string, Vec2, std::less<>> offsets_;
};

// Meshes are made in code from a kind and drawn scaled by the object's transform. Blades: a clump of
// thin tapered blades of grass, leaning out, in the unit box.
enum class MeshKind { None, Plane, Box, Cylinder, Sphere, Capsule, Cone, Quad, Blades };

// Draws a mesh with a material. sharedMaterial() is the asset many renderers may use; material()
// gives this renderer its own copy the first time it is asked for, as the game expects.
class Renderer : public Behaviour<Renderer>, private TransformListener {
public:
    Renderer() = default;
    Renderer(const Renderer& other); // a copy gets its own copy of an own material instance

    MeshKind mesh = MeshKind::Box;
    bool castShadows = true;
    // A sway the vertex shader draws, so nothing moves the transform every frame: the mesh turns by
    // swayRotation(sway, time) between the transform's rotation and its scale, as if that were its
    // local rotation. tilt 0: no sway.
    struct Sway {
        float tilt = 0;  // largest tilt about x and z, degrees
        float speed = 0; // of the tilt, radians of its sine a second
        float turn = 0;  // about y, degrees a second
    };
    Sway sway;

    const std::shared_ptr<Material>& sharedMaterial() const { return shared_; }
    void setSharedMaterial(std::shared_ptr<Material> material);
    // This renderer's own instance, made from the shared material on first use.
    Material& material();
    // Sets the material this renderer draws with (shared with the caller, as assigning does).
    void setMaterial(std::shared_ptr<Material> material) { setSharedMaterial(std::move(material)); }
    bool hasOwnMaterial() const { return ownsInstance_; }

    // Past this distance from the camera to its centre (world units) the renderer is not drawn, nor
    // its shadow; over the last FadeBand of it its height shrinks to nothing towards its base, so it
    // fades in as the camera comes nearer. 0: no limit. Small clutter (grass tufts) sets one.
    static constexpr float FadeBand = 0.15f;
    float drawDistance() const { return drawDistance_; }
    void setDrawDistance(float distance); // a negative or non-finite one is 0

    // The renderer draws what is in EnabledList<Renderer>, found through RendererGrid.
    void onEnable() override;
    void onDisable() override;
    EnabledSlot enabledSlot;
    GridSlot gridSlot;

private:
    void onTransformChanged(Transform& transform) override;
    std::shared_ptr<Material> shared_;
    bool ownsInstance_ = false;
    float drawDistance_ = 0;
};

// Draws a sprite, a texture on a flat quad, tinted by colour.
class SpriteRenderer : public Behaviour<SpriteRenderer> {
public:
    std::shared_ptr<Texture> sprite;
    Vec4 color{1, 1, 1, 1};
};

class Camera : public Behaviour<Camera> {
public:
    float fieldOfView = 60; // vertical, degrees
    float nearPlane = 0.1f;
    float farPlane = 500;
    Vec4 background{0.53f, 0.78f, 0.95f, 1};

    static Camera* main(); // the first active camera of the scene

    void onEnable() override;
    void onDisable() override;
    EnabledSlot enabledSlot;
};

// The scene's sun: a directional light shining along its object's forward. Without one the renderer
// uses a sun of its own.
class Light : public Behaviour<Light> {
public:
    static Light* main(); // the first active light of the scene
    Vec3 towardLight() const;

    void onEnable() override;
    void onDisable() override;
    EnabledSlot enabledSlot;
};

// The rotation a sway draws at scaled game time t: euler(a, t * turn, a), a = tilt * sin(t * speed).
// The lit vertex shader computes the same.
Quat swayRotation(const Renderer::Sway& sway, float t);

// A shader the game hands to the renderer, registered under a name: materials whose shader is that
// name draw through it, one renderer at a time, after the opaque objects and before the transparent
// ones, with the depth test on and casting no shadow. Each pass draws the renderer's mesh with a
// program of its own, in order. The renderer sets in every pass's program: uModel, uViewProjection,
// uTime (scaled game time), uSunDirection (towards the sun), uCameraPosition, uFogColor, uFogStart,
// uFogEnd, uShadowMap (a depth-compare sampler2DShadow) and uShadowMatrix; then the pass's constants
// and the material's properties, as the table below maps them. The built-in shaders are "Standard",
// "Unlit", "Particle" and "Water"; a material of any other name that is not registered draws as
// "Standard", after one error line.
struct ShaderProgram {
    struct Pass {
        std::string vertex, fragment; // GLSL, each opening with "#version 330 core"
        std::string defines;          // "#define" lines put in after each stage's #version line
        int instances = 1;            // copies of the mesh one draw makes (gl_InstanceID)
        bool cullBackFaces = true;
        std::vector<std::pair<std::string, int>> constants; // int uniforms: name, value
        bool operator==(const Pass&) const = default;
    };
    enum class Kind { Float, Color, Texture };
    // One of the material's properties and the uniform it sets.
    struct Property {
        Kind kind = Kind::Float;
        std::string property; // the material's: "_Color"
        std::string uniform;  // the program's: a float, a vec4 or a sampler2D
        // Without the property: the value of fallbackProperty when the material has that, else
        // fallback (a float in x). A texture without one binds none.
        Vec4 fallback{0};
        std::string fallbackProperty;
        std::string flag; // a texture's int uniform, when named: 1 with a texture bound, else 0
        bool operator==(const Property&) const = default;
    };
    std::string name; // the Material::shader it draws
    std::vector<Pass> passes;
    std::vector<Property> properties;
    std::uint64_t serial = 0; // set by Shader::add, new with every registration that changes it
};

namespace Shader {
// Material property names as small ids, for components that keep an id instead of a name.
int propertyToID(std::string_view name); // the same id for the same name, for the program's life
const std::string& propertyName(int id); // the name given to propertyToID; empty for an unknown id

// Registers program under its name, in place of one registered before under it; the renderer
// builds it when it first draws a material of that name. The same program again changes nothing.
// Throws std::invalid_argument for a built-in name, an empty one or no passes.
void add(ShaderProgram program);
void remove(std::string_view name);
// The program registered under name, or null. It stays where it is until its name is registered
// again or removed.
const ShaderProgram* find(std::string_view name);
// Whether name is one of the renderer's own shaders.
bool builtIn(std::string_view name);
} // namespace Shader

// Assets by path ("Grass Box/Green"), registered by the scene data before the game asks for them.
namespace Resources {
void add(std::string path, std::shared_ptr<Material> material);
void add(std::string path, std::shared_ptr<Texture> texture);
// The material at path, or null when there is none (or the asset there is not a material).
std::shared_ptr<Material> loadMaterial(std::string_view path);
std::shared_ptr<Texture> loadTexture(std::string_view path);
void clear();
} // namespace Resources

} // namespace lv
