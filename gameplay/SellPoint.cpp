/*
 * Takes in boxes by tag on contact and leaves the payment to a delayed call.
 */
#include "gameplay/SellPoint.h"

#include "gameplay/CollectAnimation.h"
#include "gameplay/GameManager.h"
#include "platform/device/vibration.h"

namespace game {

void SellPoint::onContactStart(lv::GameObject& other) {
    if (!other.compareTag("GrassBox")) return;
    sellSound->play();
    lv::destroy(other);
    lv::Vibration::vibrate(VibrationMilliseconds);
    // Both callbacks are empty because the payment comes from sellamount, not from the flight.
    CollectAnimation1::instance->Collect([] {}, [](float) {});
    invoke(&SellPoint::sellamount, PaymentDelay);
}

void SellPoint::sellamount() {
    lv::Ref<GameManager>(lv::findObjectOfType<GameManager>())->PayCash(sellPrice);
}

} // namespace game
