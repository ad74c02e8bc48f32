// What the level's screen tells a player beside the meters: a first-run hint that leaves once the
// mower has moved, the level's earnings toward the win ("240 / 1700") and the load in boxes ("3 / 5").
#pragma once

#include "platform/core/core.h"
#include "platform/math/math.h"
#include "platform/ui/ui.h"

namespace game {

class HudStatus : public lv::Behaviour<HudStatus> {
public:
    static constexpr int FirstLevel = 1;          // the hint shows on the first level only
    static constexpr float MovedDistance = 0.25f; // metres on the ground before the hint leaves

    lv::Ref<lv::GameObject> hint;
    lv::Ref<lv::Transform> truck;
    lv::Ref<lv::Text> earnings;
    lv::Ref<lv::Text> load;

    void start() override;
    void update() override;

private:
    lv::Vec2 startPoint_{0};
    void show(lv::Text& label, int value, int of);
};

} // namespace game
