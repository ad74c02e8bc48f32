// A pick-up: the first "Player"-tagged collider to touch it makes its effect and ends it.
#pragma once

#include "platform/core/core.h"

namespace game {

class PowerUp : public lv::Behaviour<PowerUp> {
public:
    static constexpr const char* CollectorTag = "Player";

    lv::Ref<lv::GameObject> pickupEffect; // template of the effect

    void onContactStart(lv::GameObject& other) override;
};

} // namespace game
