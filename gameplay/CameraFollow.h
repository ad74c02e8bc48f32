// The level camera: follows its target from behind and above with smooth-damp, late in the frame.
#pragma once

#include "platform/core/core.h"
#include "platform/math/math.h"

class CameraFollow : public lv::Behaviour<CameraFollow> {
public:
    float distance = 1.4f;
    float height = 3.5f;
    float smoothness = 0.3f;
    lv::Ref<lv::Transform> camTarget;

private:
    lv::Vec3 velocity{0, 0, 0};

public:
    void lateUpdate() override;
};
