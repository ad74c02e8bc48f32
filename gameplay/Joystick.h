// The on-screen joystick under the first touch.
#pragma once

#include "platform/core/core.h"
#include "platform/math/math.h"
#include "platform/ui/ui.h"

// A stick shown where the finger touches down; reports a unit direction toward the knob, or zero.
class Joystick : public lv::Behaviour<Joystick> {
public:
    lv::Ref<lv::RectTransform> center;
    lv::Ref<lv::RectTransform> knob;
    float range = 0.5f;
    lv::Vec2 direction{0, 0};

    void start() override;
    void update() override;
};
