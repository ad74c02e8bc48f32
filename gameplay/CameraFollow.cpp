#include "gameplay/CameraFollow.h"

void CameraFollow::lateUpdate() {
    const lv::Transform* target = camTarget.get();
    if (!target) return;
    const lv::Vec3 t = target->position();
    const lv::Vec3 goal(t.x, t.y + height, t.z - distance);
    transform().setPosition(
        lv::math::smoothDamp(transform().position(), goal, velocity, smoothness, lv::Time::deltaTime()));
}
