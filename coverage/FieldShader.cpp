#include <fmt/format.h>

#include <string>

#include "coverage/Materials.h"
#include "platform/render/shaders.h"

namespace game {

namespace {
constexpr int Layers = 4; // shells from the ground to the blades' full height
constexpr float GrassHeight = 0.09f;
constexpr float BladeDensity = 55; // blades per world unit
} // namespace

void registerFieldShader() {
    using Kind = lv::ShaderProgram::Kind;
    const std::string vertex(lv::shaders::source("coverage/field.vert"));
    const std::string fragment(lv::shaders::source("coverage/field.frag"));
    lv::ShaderProgram field;
    field.name = FieldShader;
    // One pass over the plane, seen from above and below: no culling.
    field.passes = {{vertex, fragment, fmt::format("#define LAYERS {}", Layers), 1, false, {}}};
    field.properties = {
        {Kind::Float, "_GrassHeight", "uGrassHeight", lv::Vec4(GrassHeight), "", ""},
        {Kind::Float, "_BladeDensity", "uBladeDensity", lv::Vec4(BladeDensity), "", ""},
        {Kind::Color, "_GrassColor", "uGrassColor", lv::Vec4(1), "_Color", ""},
        {Kind::Texture, "_NoGrassTex", "uMask", lv::Vec4(0), "", "uHasMask"},
        {Kind::Texture, "_WindTex", "uWind", lv::Vec4(0), "", "uHasWind"},
    };
    lv::Shader::add(std::move(field));
}

} // namespace game
