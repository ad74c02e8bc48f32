#include "gameplay/Joystick.h"

#include <cmath>

#include "platform/ui/focus.h"

namespace game {

namespace {

void show(lv::RectTransform& rect, bool shown) {
    rect.gameObject().setActive(shown);
}

} // namespace

lv::Vec2 Joystick::keyPush(bool arrows) {
    using lv::Key;
    auto held = [&](Key letter, Key arrow) {
        return lv::Input::keyHeld(letter) || (arrows && lv::Input::keyHeld(arrow));
    };
    lv::Vec2 push(static_cast<float>(held(Key::D, Key::Right)) - static_cast<float>(held(Key::A, Key::Left)),
                  static_cast<float>(held(Key::W, Key::Up)) - static_cast<float>(held(Key::S, Key::Down)));
    const float length = glm::length(push);
    return length > 1 ? push / length : push;
}

lv::Vec2 Joystick::padPush(lv::Vec2 stick) {
    const float length = glm::length(stick);
    if (!(length > PadDeadZone)) return {0, 0};
    return stick / length * std::min(1.0f, (length - PadDeadZone) / (1 - PadDeadZone));
}

void Joystick::onEnable() {
    lv::ui::focus::claimArrows(*this);
}

void Joystick::start() {
    show(*center, false);
    show(*knob, false);
}

void Joystick::fingerDown(lv::Vec3 p) {
    show(*center, true);
    show(*knob, true);
    center->transform().setPosition(p);
    knob->transform().setPosition(p);
}

void Joystick::fingerHeld(lv::Vec3 p) {
    lv::Transform& base = center->transform();
    lv::Transform& handle = knob->transform();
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
}

void Joystick::fingerUp() {
    show(*center, false);
    show(*knob, false);
    direction = lv::Vec2(0, 0);
}

void Joystick::update() {
    using lv::Key;
    // Arrows that move the focus are taken before this update; WASD always drive.
    const lv::Vec2 keys = keyPush(!lv::ui::focus::arrowsNavigate(engine()));
    const lv::Vec2 pad = padPush(lv::Input::padStick());
    const bool on[Sources] = {false, lv::Input::pointerHeld(), keys != lv::Vec2(0), pad != lv::Vec2(0)};
    bool keyWent = false;
    for (Key k : {Key::W, Key::A, Key::S, Key::D, Key::Up, Key::Down, Key::Left, Key::Right})
        keyWent = keyWent || lv::Input::keyWentDown(k);
    const bool started[Sources] = {false, lv::Input::pointerWentDown(), on[Keys] && keyWent,
                                   on[Pad] && !padPushed_};
    padPushed_ = on[Pad];
    // Keys and the pad put a finger down only where a touch could: not under a modal panel or an ad.
    int covered = -1;
    auto allowed = [&](int s) {
        if (s == Touch) return true;
        if (covered < 0) covered = lv::ui::controlsCoveredBy().empty() ? 0 : 1;
        return covered == 0;
    };
    const std::int64_t frame = lv::Time::frameCount();
    int want = on[driver_] ? driver_ : None;
    for (int s : {Pad, Keys, Touch}) // a touch wins a tie
        if (started[s] && allowed(s)) {
            used_[s] = frame;
            want = s;
        }
    if (want == None)
        for (int s = Touch; s < Sources; ++s)
            if (on[s] && allowed(s) && (want == None || used_[s] > used_[want])) want = s;

    const lv::Vec2 middle(static_cast<float>(lv::Screen::width()) / 2,
                          static_cast<float>(lv::Screen::height()) / 2);
    const float limit = center->sizeDelta.x * std::abs(center->transform().lossyScale().x) * range;
    auto finger = [&](int s) {
        if (s == Touch) return lv::Vec3(lv::Input::pointerPosition(), 0);
        return lv::Vec3(middle + (s == Keys ? keys : pad) * limit, 0);
    };

    if (want != driver_ || (want == Touch && started[Touch])) {
        // The one let go lets go of the stick; one taking over from a source still held does not.
        if (driver_ != None && !on[driver_]) fingerUp();
        driver_ = static_cast<Source>(want);
        if (want != None) // a new finger, at the centre or under the touch; direction is not changed yet
            fingerDown(want == Touch ? finger(Touch) : lv::Vec3(middle, 0));
    } else if (driver_ != None) {
        fingerHeld(finger(driver_));
    }
}

} // namespace game
