// A spinner: turns about its own z axis.
#pragma once

#include "platform/core/core.h"

namespace game {

class Round : public lv::Behaviour<Round> {
public:
    float speed = 90; // degrees per second

    void update() override;
};

} // namespace game
