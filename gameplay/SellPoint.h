// The sell point: destroys each arriving box with sound, vibration and a coin flight, and pays its
// price 0.8 s later.
#pragma once

#include "platform/audio/audio_source.h"
#include "platform/core/core.h"

namespace game {

class SellPoint : public lv::Behaviour<SellPoint> {
public:
    static constexpr float PaymentDelay = 0.8f;
    static constexpr int VibrationMilliseconds = 15;

    int sellPrice = 10;
    lv::Ref<lv::AudioSource> sellSound;

    void onContactStart(lv::GameObject& other) override;
    void sellamount();
};

} // namespace game
