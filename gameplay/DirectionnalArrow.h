// The guide arrow: keeps looking at its target while shown.
#pragma once

#include "platform/core/core.h"

namespace game {

class DirectionnalArrow : public lv::Behaviour<DirectionnalArrow> {
public:
    lv::Ref<lv::Transform> target; // set in the scene

    void update() override;
};

} // namespace game
