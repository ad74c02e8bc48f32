// A wheel: turns about its own x axis while the mower is being driven.
#pragma once

#include "gameplay/PlayerController.h"
#include "platform/core/core.h"

namespace game {

class Rotate : public lv::Behaviour<Rotate> {
public:
    float speed = 360; // degrees per second

private:
    lv::Ref<PlayerController> _PlayerController; // found at start

public:
    void start() override;
    void update() override;
};

} // namespace game
