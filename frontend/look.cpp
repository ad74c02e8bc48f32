/*
 * Looks the target up by name once, throwing if it is absent, then turns towards its current
 * position every frame.
 */
#include "frontend/look.h"

#include <string>

namespace game {

void look::start() {
    target = lv::findObject(TargetName);
    if (!target) throw lv::MissingReference(std::string("no active object named \"") + TargetName + "\"");
}

void look::update() {
    transform().lookAt(target->transform().position(), lv::math::Up);
}

} // namespace game
