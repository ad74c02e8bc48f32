// A countdown display: whole seconds left as text and the share of a full bar as a fill. On expiry it
// holds at 0 and starts again from 5 half a second later.
#pragma once

#include "platform/core/core.h"
#include "platform/ui/ui.h"

namespace game {

class Timer : public lv::Behaviour<Timer> {
public:
    static constexpr float ResetDelay = 0.5f;
    static constexpr float ResetTime = 5;

    static inline lv::Ref<Timer> Instance; // the timer that started last
    float time = 5;                        // seconds left
    lv::Ref<lv::Text> timerText;
    lv::Ref<lv::Image> fill;
    float max = 5; // seconds of a full bar

    void start() override;
    void update() override;
    void smalltimereset();
};

} // namespace game
