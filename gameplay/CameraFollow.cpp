/*
 * Damps towards a goal offset from the target along world axes, then derives tilt and field of
 * view from the height actually reached, so both ease with the motion.
 */
#include "gameplay/CameraFollow.h"

#include <algorithm>

#include "platform/render/render.h"

namespace game {

void CameraFollow::lateUpdate() {
    const lv::Transform* target = camTarget.get();
    if (!target) return;
    const lv::Vec3 t = target->position();
    const lv::Vec3 goal(t.x, t.y + height, t.z - distance);
    const lv::Vec3 at =
        lv::math::smoothDamp(transform().position(), goal, velocity, smoothness, lv::Time::deltaTime());
    transform().setPosition(at);
    if (farPitch == 0) return;
    // Floored so equal heights cannot divide by zero; with heights 1 and 2.5, sitting 1.75 above
    // the target gives k = 0.5.
    const float span = std::max(farHeight - closeHeight, 1e-3f);
    const float k = std::clamp((at.y - t.y - closeHeight) / span, 0.0f, 1.0f);
    transform().setRotation(lv::math::euler(closePitch + (farPitch - closePitch) * k, 0, 0));
    if (lv::Camera* camera = getComponent<lv::Camera>())
        camera->fieldOfView = closeFieldOfView + (farFieldOfView - closeFieldOfView) * k;
}

} // namespace game
