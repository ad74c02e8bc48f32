#include <string>

#include "coverage/Materials.h"
#include "platform/render/shaders.h"

namespace {
constexpr int Layers = 4; // the grass's height in shells, from the ground
constexpr float GrassHeight = 0.09f;
constexpr float BladeDensity = 55; // blades per world unit
} // namespace

void registerFieldShader() {
    using Kind = lv::ShaderProgram::Kind;
    const std::string vertex(lv::shaders::source("coverage/field.vert"));
    const std::string fragment(lv::shaders::source("coverage/field.frag"));
    lv::ShaderProgram field;
    field.name = FieldShader;
    // The top shell, at the blades' full height, shows nothing: every blade is shorter than that
    // (field.frag's tall < 1), so the shells start one below it. Shells are seen from above and below
    // the blades' sides: no culling. Then the ground, whose program discards nothing, so the depth
    // test turns away its pixels under blades before they are shaded.
    field.passes = {{vertex, fragment, "", Layers - 1, false, {{"uLayers", Layers}, {"uFirstShell", 1}}},
                    {vertex, fragment, "#define GROUND", 1, false, {{"uLayers", Layers}}}};
    field.properties = {
        {Kind::Float, "_GrassHeight", "uGrassHeight", lv::Vec4(GrassHeight), "", ""},
        {Kind::Float, "_BladeDensity", "uBladeDensity", lv::Vec4(BladeDensity), "", ""},
        {Kind::Color, "_GrassColor", "uGrassColor", lv::Vec4(1), "_Color", ""},
        {Kind::Texture, "_GrassTex", "uGrassTexture", lv::Vec4(0), "", "uHasGrassTexture"},
        {Kind::Texture, "_NoGrassTex", "uMask", lv::Vec4(0), "", "uHasMask"},
        {Kind::Texture, "_WindTex", "uWind", lv::Vec4(0), "", "uHasWind"},
    };
    lv::Shader::add(std::move(field));
}
