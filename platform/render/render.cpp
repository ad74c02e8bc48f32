/*
 * Keeps the state behind rendering: pixels, material properties, the lists of enabled objects, and
 * tables of shaders and assets shared by the whole process. A renderer enters EnabledList and
 * RendererGrid in onEnable and leaves both in onDisable; in between, its transform calls
 * onTransformChanged, which queues it to be filed again. Materials are shared until material() is
 * first called, which clones the shared one so that edits stay with one renderer. The tables are
 * function-local statics, built on first use, so they do not depend on the order in which other
 * statics are initialised.
 */
#include "platform/render/render.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <stdexcept>
#include <variant>

namespace lv {

// Sizes below 1 become 1, so 0 by 5 gives a 1 by 5 texture of 20 bytes, all 255 (opaque white).
// pixels_ is sized from the clamped members, which must therefore stay declared before it.
Texture::Texture(std::string name, int width, int height)
    : name_(std::move(name)), width_(std::max(width, 1)), height_(std::max(height, 1)),
      pixels_(static_cast<size_t>(width_) * height_ * 4, 255) {}

// pixels_ stays empty here, so fill() on such a texture writes nothing but still raises version.
Texture::Texture(std::string name, int width, int height, NoPixels)
    : name_(std::move(name)), width_(std::max(width, 1)), height_(std::max(height, 1)) {}

void Texture::fill(Vec4 colour) {
    std::uint8_t c[4];
    // Clamping comes before the conversion because a value outside 0 to 255 would not fit the
    // byte; 0.5 gives 127.5, which rounds to 128.
    for (int i = 0; i < 4; ++i)
        c[i] = static_cast<std::uint8_t>(std::lround(std::clamp(colour[i], 0.0f, 1.0f) * 255.0f));
    for (size_t i = 0; i < pixels_.size(); i += 4)
        std::copy(c, c + 4, pixels_.begin() + static_cast<std::ptrdiff_t>(i));
    // Code that writes through pixels() has to raise this itself, or a reader comparing versions
    // will miss the change.
    ++version;
}

Material::Material(std::string n, std::string s) : name(std::move(n)), shader(std::move(s)) {}

// An unset colour reads as opaque white, which changes nothing when multiplied in. hasProperty()
// tells an unset property from one set to its default.
Vec4 Material::color(std::string_view property) const {
    auto it = colors_.find(property);
    return it == colors_.end() ? Vec4(1, 1, 1, 1) : it->second;
}
void Material::setColor(std::string_view property, Vec4 value) {
    colors_.insert_or_assign(std::string(property), value);
}
float Material::getFloat(std::string_view property) const {
    auto it = floats_.find(property);
    return it == floats_.end() ? 0.0f : it->second;
}
void Material::setFloat(std::string_view property, float value) {
    floats_.insert_or_assign(std::string(property), value);
}
std::shared_ptr<Texture> Material::texture(std::string_view property) const {
    auto it = textures_.find(property);
    return it == textures_.end() ? nullptr : it->second;
}
void Material::setTexture(std::string_view property, std::shared_ptr<Texture> texture) {
    textures_.insert_or_assign(std::string(property), std::move(texture));
}
Vec2 Material::textureOffset(std::string_view property) const {
    auto it = offsets_.find(property);
    return it == offsets_.end() ? Vec2(0) : it->second;
}
void Material::setTextureOffset(std::string_view property, Vec2 offset) {
    offsets_.insert_or_assign(std::string(property), offset);
}
// Counts entries, not values: a texture set to null still makes its property present.
bool Material::hasProperty(std::string_view p) const {
    return colors_.count(p) || floats_.count(p) || textures_.count(p) || offsets_.count(p);
}
// The maps are copied, but the textures in them are shared: both materials then point to the same
// Texture objects.
void Material::copyPropertiesFrom(const Material& other) {
    if (&other == this) return;
    shader = other.shader;
    colors_ = other.colors_;
    floats_ = other.floats_;
    textures_ = other.textures_;
    offsets_ = other.offsets_;
}

// One angle serves both x and z. With tilt 10, speed 2 and turn 30, at t = 0.785 the sine is about
// 1, so the result is euler(10, 23.6, 10) in degrees.
Quat swayRotation(const Renderer::Sway& sway, float t) {
    const float a = sway.tilt * std::sin(t * sway.speed);
    return math::euler({a, t * sway.turn, a});
}

// enabledSlot and gridSlot are left out of the list on purpose: they start fresh, so the copy is
// in no list until its own onEnable.
Renderer::Renderer(const Renderer& other)
    : Behaviour<Renderer>(other), TransformListener(), mesh(other.mesh), castShadows(other.castShadows),
      sway(other.sway), shared_(other.shared_), ownsInstance_(other.ownsInstance_),
      drawDistance_(other.drawDistance_) {
    // Without this clone both renderers would claim to own one material, and an edit through
    // either would show on both.
    if (ownsInstance_ && shared_) shared_ = std::make_shared<Material>(*shared_);
}

// Clearing the flag makes the next material() call clone again, so the material passed in is not
// edited through this renderer. Null is accepted; material() then starts from a default Material.
void Renderer::setSharedMaterial(std::shared_ptr<Material> material) {
    shared_ = std::move(material);
    ownsInstance_ = false;
}

// The instance replaces shared_, so sharedMaterial() returns it from then on. A material named
// "Grass" yields "Grass (Instance)" once; later calls return the same object. The reference may
// dangle after setSharedMaterial(), which drops this renderer's hold on it.
Material& Renderer::material() {
    if (!ownsInstance_) {
        shared_ = shared_ ? std::make_shared<Material>(*shared_) : std::make_shared<Material>();
        shared_->name += " (Instance)";
        ownsInstance_ = true;
    }
    return *shared_;
}

void Renderer::setDrawDistance(float distance) {
    drawDistance_ = std::isfinite(distance) && distance > 0 ? distance : 0;
    if (gridSlot.listed())
        if (RendererGrid* grid = RendererGrid::of(engine())) grid->reachChanged(*this);
}

void Renderer::onEnable() {
    EnabledList<Renderer>::add(*this);
    // The guard keeps a repeated call from adding the transform listener twice.
    if (!gridSlot.listed()) {
        RendererGrid::add(*this);
        transform().addListener(this);
    }
}
void Renderer::onDisable() {
    EnabledList<Renderer>::remove(*this);
    if (gridSlot.listed()) {
        transform().removeListener(this);
        RendererGrid::remove(*this);
    }
}

void Renderer::onTransformChanged(Transform&) {
    if (RendererGrid* grid = RendererGrid::of(engine())) grid->moved(*this);
}

namespace {
// The first of list whose object is not being destroyed.
template <class T> T* firstLive(const Engine& engine, const std::vector<T*>& list) {
    for (T* c : list)
        if (!engine.destroyPending(*c)) return c;
    return nullptr;
}
} // namespace

Camera* Camera::main() {
    Engine* e = Engine::current();
    return e ? firstLive(*e, EnabledList<Camera>::of(*e)) : nullptr;
}
void Camera::onEnable() {
    EnabledList<Camera>::add(*this);
}
void Camera::onDisable() {
    EnabledList<Camera>::remove(*this);
}

Light* Light::main() {
    Engine* e = Engine::current();
    return e ? firstLive(*e, EnabledList<Light>::of(*e)) : nullptr;
}
void Light::onEnable() {
    EnabledList<Light>::add(*this);
}
void Light::onDisable() {
    EnabledList<Light>::remove(*this);
}

// Negated because forward is the way the light travels: a light shining along (0, -1, 0) gives (0,
// 1, 0).
Vec3 Light::towardLight() const {
    return -glm::normalize(transform().forward());
}

namespace Shader {
namespace {
struct PropertyIds {
    std::deque<std::string> names; // a deque keeps the names where they are as it grows
    std::map<std::string, int, std::less<>> ids;
};
PropertyIds& propertyIds() {
    static PropertyIds p;
    return p;
}
} // namespace
// Ids count up from 0 and double as indexes into names, so a name must never be removed or
// reordered.
int propertyToID(std::string_view name) {
    PropertyIds& p = propertyIds();
    auto it = p.ids.find(name);
    if (it != p.ids.end()) return it->second;
    const int id = static_cast<int>(p.names.size());
    p.names.emplace_back(name);
    p.ids.emplace(p.names.back(), id);
    return id;
}
const std::string& propertyName(int id) {
    // Gives unknown ids something to refer to, since the function returns a reference.
    static const std::string none;
    const PropertyIds& p = propertyIds();
    return id >= 0 && static_cast<size_t>(id) < p.names.size() ? p.names[static_cast<size_t>(id)] : none;
}

namespace {
// A std::map keeps its nodes in place as others come and go, which the pointers returned by find()
// rely on.
std::map<std::string, ShaderProgram, std::less<>>& programs() {
    static std::map<std::string, ShaderProgram, std::less<>> p;
    return p;
}
} // namespace

bool builtIn(std::string_view name) {
    return name == "Standard" || name == "Unlit" || name == "Particle" || name == "Water";
}

void add(ShaderProgram program) {
    if (program.name.empty() || builtIn(program.name) || program.passes.empty())
        throw std::invalid_argument("the shader \"" + program.name +
                                    "\" cannot be registered: it needs a name of its own and a pass");
    static std::uint64_t serials = 0;
    auto it = programs().find(program.name);
    // Serials are left out of the comparison: the incoming program does not carry the one assigned
    // at registration. Returning here keeps the old serial, so an identical program does not look
    // new.
    if (it != programs().end() && it->second.passes == program.passes &&
        it->second.properties == program.properties)
        return;
    // Serials are not reused, so a program removed and added again gets a higher one even if its
    // text is the same.
    program.serial = ++serials;
    // The key is copied out first because moving the program takes its name along.
    std::string name = program.name;
    programs().insert_or_assign(std::move(name), std::move(program));
}

void remove(std::string_view name) {
    auto it = programs().find(name);
    // Erased through the iterator, as erasing from a std::map by string_view needs C++23.
    if (it != programs().end()) programs().erase(it);
}

const ShaderProgram* find(std::string_view name) {
    auto it = programs().find(name);
    return it == programs().end() ? nullptr : &it->second;
}
} // namespace Shader

namespace Resources {
namespace {
using Asset = std::variant<std::shared_ptr<Material>, std::shared_ptr<Texture>>;
// Materials and textures share one set of paths, so adding a texture at a material's path replaces
// the material.
std::map<std::string, Asset, std::less<>>& assets() {
    static std::map<std::string, Asset, std::less<>> a;
    return a;
}
} // namespace
void add(std::string path, std::shared_ptr<Material> material) {
    assets().insert_or_assign(std::move(path), Asset(std::move(material)));
}
void add(std::string path, std::shared_ptr<Texture> texture) {
    assets().insert_or_assign(std::move(path), Asset(std::move(texture)));
}
std::shared_ptr<Material> loadMaterial(std::string_view path) {
    auto it = assets().find(path);
    if (it == assets().end()) return nullptr;
    // get_if gives null when the path holds the other kind, so a wrong kind reads like a missing
    // asset. A match returns the stored object itself, so edits to it reach everyone who loaded
    // it.
    auto* m = std::get_if<std::shared_ptr<Material>>(&it->second);
    return m ? *m : nullptr;
}
std::shared_ptr<Texture> loadTexture(std::string_view path) {
    auto it = assets().find(path);
    if (it == assets().end()) return nullptr;
    auto* t = std::get_if<std::shared_ptr<Texture>>(&it->second);
    return t ? *t : nullptr;
}
void clear() {
    assets().clear();
}
} // namespace Resources

} // namespace lv
