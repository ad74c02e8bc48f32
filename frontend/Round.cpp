/*
 * Scales the turn by frame time, so speed holds at any frame rate.
 */
#include "frontend/Round.h"

namespace game {

void Round::update() {
    transform().rotate(lv::math::Forward, speed * lv::Time::deltaTime(), lv::Space::Self);
}

} // namespace game
