// The local reminder: each start leaves one reminder pending, six hours ahead, on the game's channel.
#pragma once

#include "platform/core/core.h"

namespace game {

class notification : public lv::Behaviour<notification> {
public:
    static constexpr const char* ChannelId = "channel_id";
    static constexpr double ReminderDelay = 6 * 60 * 60; // seconds of the device clock

    void start() override;

    void Channel1();
};

} // namespace game
