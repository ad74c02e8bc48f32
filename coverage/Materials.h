// The renderer's own material instance at an index, as the coverage components take it.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/render/render.h"

namespace game {

// Renderers have one material: an index other than 0 is out of range, and the start-up that asks for
// it fails.
inline std::shared_ptr<lv::Material> materialInstance(lv::Renderer& renderer, int index) {
    if (index != 0) throw std::out_of_range("material index " + std::to_string(index) + " is out of range");
    renderer.material();
    return renderer.sharedMaterial();
}

} // namespace game
