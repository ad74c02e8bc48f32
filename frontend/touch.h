// A tap hint: its click object is hidden at start and shown in every frame in which no press begins.
#pragma once

#include "platform/core/core.h"

namespace game {

class touch : public lv::Behaviour<touch> {
public:
    lv::Ref<lv::GameObject> click;

    void start() override;
    void update() override;
};

} // namespace game
