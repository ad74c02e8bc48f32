// The on-screen joystick under the first touch, the drive keys or the gamepad's left stick.
#pragma once

#include <cstdint>

#include "platform/core/core.h"
#include "platform/math/math.h"
#include "platform/ui/ui.h"

namespace game {

// A stick shown where the finger touches down; reports a unit direction toward the knob, or zero.
// The keys and the pad push it as a finger held at the centre of the screen and moved by their push
// times the knob's travel. Touch, keys and pad never fight: the last one used drives until it is
// released; then one still held takes over as a new finger.
class Joystick : public lv::Behaviour<Joystick> {
public:
    lv::Ref<lv::RectTransform> center;
    lv::Ref<lv::RectTransform> knob;
    float range = 0.5f;
    lv::Vec2 direction{0, 0};

    void onEnable() override;
    void start() override;
    void update() override;

    // The virtual finger's push, each axis -1..1 and never longer than 1 (a diagonal is at the
    // stick's full range, not beyond). Keys: W A S D, and the arrows unless they move the UI's focus.
    static lv::Vec2 keyPush(bool arrows);
    // The pad's left stick: nothing within the dead zone, then from 0 at its edge to 1 at full tilt.
    static constexpr float PadDeadZone = 0.25f;
    static lv::Vec2 padPush(lv::Vec2 stick);

private:
    enum Source { None, Touch, Keys, Pad, Sources };
    void fingerDown(lv::Vec3 p);
    void fingerHeld(lv::Vec3 p);
    void fingerUp();

    Source driver_ = None;
    std::int64_t used_[Sources] = {}; // the frame each source last started in
    bool padPushed_ = false;
};

} // namespace game
