// Keeps facing an object: the active object named "cub" when it starts.
#pragma once

#include "platform/core/core.h"

namespace game {

class look : public lv::Behaviour<look> {
public:
    static constexpr const char* TargetName = "cub";

    lv::Ref<lv::GameObject> target;

    void start() override;
    void update() override;
};

} // namespace game
