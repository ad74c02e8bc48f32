// Turns its object steadily about the world's up axis: the shop's stand under the selected model.
#pragma once

#include "platform/core/core.h"

namespace game {

class Turntable : public lv::Behaviour<Turntable> {
public:
    float degreesPerSecond = 30;

    void update() override;

private:
    float angle_ = 0;
};

} // namespace game
