// The canvas reset control: lays out an immediate-mode button "Reset" that resets every canvas of the
// scene. Its per-frame step does nothing, so nothing is painted from the pointer.
#pragma once

#include "platform/core/core.h"
#include "platform/math/math.h"

namespace game {

class WindPositionSetter : public lv::Behaviour<WindPositionSetter> {
public:
    lv::Vec2 buttonPosition{10, 10}; // bottom-left corner, screen pixels
    lv::Vec2 buttonSize{120, 50};

    void update() override;
    void onGUI() override;
};

} // namespace game
