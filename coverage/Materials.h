// The renderer's own material instance at an index, as the coverage components take it, and the
// field's shader ("Field": field.vert and field.frag beside this file), which the game registers
// with the renderer like any other.
#pragma once

#include <fmt/format.h>

#include <memory>
#include <stdexcept>

#include "platform/render/render.h"

namespace game {

// Renderers have one material: an index other than 0 is out of range, and the start-up that asks for
// it fails.
inline std::shared_ptr<lv::Material> materialInstance(lv::Renderer& renderer, int index) {
    if (index != 0) throw std::out_of_range(fmt::format("material index {} is out of range", index));
    renderer.material();
    return renderer.sharedMaterial();
}

// The field material's shader name.
inline constexpr const char* FieldShader = "Field";

// Registers the field's shader under FieldShader: grass over ground, hidden where the mask
// ("_NoGrassTex") is painted and bent by "_WindTex"; "_GrassTex" colours it, "_GrassColor" (else
// "_Color") tints it, "_GrassHeight" and "_BladeDensity" size its blades. Again changes nothing.
void registerFieldShader();

} // namespace game
