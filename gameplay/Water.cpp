/*
 * Shifts the texture offset of a material that belongs to this renderer alone.
 */
#include "gameplay/Water.h"

#include <string>

namespace game {

void Water::start() {
    lv::Renderer* renderer = getComponent<lv::Renderer>();
    if (!renderer) throw lv::MissingReference("no renderer on \"" + gameObject().name + "\"");
    // Without the copy, the scroll would move the texture on everything that shares the material.
    renderer->material(); // makes the renderer's own copy
    waterMaterial = renderer->sharedMaterial();
}

void Water::update() {
    if (!waterMaterial) return;
    waterMaterial->setTextureOffset("_MainTex", lv::Vec2(lv::Time::time() * scrollSpeed, 0));
}

} // namespace game
