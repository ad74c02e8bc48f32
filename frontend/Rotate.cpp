/*
 * Finds the controller once at start, throwing there if it is absent, because update dereferences
 * it every frame without a check.
 */
#include "frontend/Rotate.h"

namespace game {

void Rotate::start() {
    _PlayerController = lv::findObjectOfType<PlayerController>();
    if (!_PlayerController) throw lv::MissingReference("no PlayerController in the scene");
}

void Rotate::update() {
    if (_PlayerController->rotate)
        transform().rotate(lv::math::Right, speed * lv::Time::deltaTime(), lv::Space::Self);
}

} // namespace game
