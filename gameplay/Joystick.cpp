#include "gameplay/Joystick.h"

#include <cmath>

namespace {

void show(lv::RectTransform& rect, bool shown) {
    rect.gameObject().setActive(shown);
}

} // namespace

void Joystick::start() {
    show(*center, false);
    show(*knob, false);
}

void Joystick::update() {
    const lv::Vec3 p(lv::Input::pointerPosition(), 0);
    lv::Transform& base = center->transform();
    lv::Transform& handle = knob->transform();

    if (lv::Input::pointerWentDown()) {
        show(*center, true);
        show(*knob, true);
        base.setPosition(p);
        handle.setPosition(p);
    } else if (lv::Input::pointerHeld()) {
        handle.setPosition(p);
        lv::Vec3 offset = handle.position() - base.position();
        // The base's width on screen: the canvas may scale it.
        const float limit = center->sizeDelta.x * std::abs(base.lossyScale().x) * range;
        const float length2 = glm::dot(offset, offset);
        if (length2 > limit * limit) offset = offset * (limit / std::sqrt(length2));
        handle.setPosition(base.position() + offset);

        const lv::Vec3 delta = handle.position() - base.position();
        const float length = glm::length(delta);
        direction = length > 0.00001f ? lv::Vec2(delta.x, delta.y) / length : lv::Vec2(0, 0);
    } else if (lv::Input::pointerWentUp()) {
        show(*center, false);
        show(*knob, false);
        direction = lv::Vec2(0, 0);
    }
}
