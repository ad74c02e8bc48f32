// Starts the push service once with the game's push application id; its object survives scene loads.
#pragma once

#include "platform/core/core.h"

namespace game {

class onesignalnotifications : public lv::Behaviour<onesignalnotifications> {
public:
    void start() override;
};

} // namespace game
