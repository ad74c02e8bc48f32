/*
 * Adds up a yaw angle, wrapped at 360 so it keeps precision.
 */
#include "garage/Turntable.h"

#include <cmath>

namespace game {

void Turntable::update() {
    angle_ = std::fmod(angle_ + degreesPerSecond * lv::Time::deltaTime(), 360.0f);
    transform().setLocalEulerAngles({0, angle_, 0});
}

} // namespace game
