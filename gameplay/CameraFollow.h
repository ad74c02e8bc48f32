// The level camera: follows its target from behind and above with smooth-damp, late in the frame.
// With a pitch range set, it also tilts by its height over the target: closePitch at closeHeight
// and below (the upgrade close-up), farPitch at farHeight and above, in between in proportion; its
// camera's field of view goes from closeFieldOfView to farFieldOfView the same way.
#pragma once

#include "platform/core/core.h"
#include "platform/math/math.h"

namespace game {

class CameraFollow : public lv::Behaviour<CameraFollow> {
public:
    float distance = 1.4f;
    float height = 3.5f;
    float smoothness = 0.3f;
    lv::Ref<lv::Transform> camTarget;
    // Degrees down; farPitch 0 leaves the rotation alone.
    float farPitch = 0, closePitch = 0;
    float farHeight = 2.5f, closeHeight = 1;
    float farFieldOfView = 60, closeFieldOfView = 60; // vertical, degrees

private:
    lv::Vec3 velocity{0, 0, 0};

public:
    void lateUpdate() override;
};

} // namespace game
