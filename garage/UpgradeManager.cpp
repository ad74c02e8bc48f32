/*
 * Sells three upgrades through one table, so a button's method only names its row and buy does the
 * rest. Enabling the panel loads prices, progress and full markers from the stored values, then
 * sets the buttons by the money held and listens to the wallet until disabled. A purchase takes
 * the money, raises and stores price and progress, reloads the display from what was stored, and
 * hands the gain to the Cutter before particles, sound and glow answer it.
 */
#include "garage/UpgradeManager.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "gameplay/Cutter.h"
#include "gameplay/Feedback.h"
#include "gameplay/Wallet.h"
#include "platform/prefs/prefs.h"
#include "platform/tween/tween.h"

namespace game {

// Pointers to members let the same loops serve the three upgrades. Capacity, BladeLength and
// BladeSpeed pick their rows by index, so the order here must match theirs.
const std::array<UpgradeManager::Upgrade, 3> UpgradeManager::upgrades = {{
    {"Capacity", &UpgradeManager::capacityBtn, &UpgradeManager::capacityBuyValText,
     &UpgradeManager::capacityBuyVal, &UpgradeManager::capacitySlider, &UpgradeManager::capacityFullText,
     &UpgradeManager::capacityFull, saved::CapacityBuyVal, saved::CapacitySliderVal, saved::CapacityFull,
     [](Cutter& c, const UpgradeManager& p) { c.IncreaseCapacity(p.increaseCapacityVal); }},
    {"BladeLength", &UpgradeManager::bladeLengthBtn, &UpgradeManager::bladeLengthBuyValText,
     &UpgradeManager::bladeLengthBuyVal, &UpgradeManager::bladeLengthSlider,
     &UpgradeManager::bladeLengthFullText, &UpgradeManager::bladeLengthFull, saved::BladeLengthBuyVal,
     saved::BladeLengthSliderVal, saved::BladeLengthFull,
     [](Cutter& c, const UpgradeManager& p) { c.IncreaseBladeLength(p.increasebladeLengthVal); }},
    {"BladeSpeed", &UpgradeManager::bladeSpeedBtn, &UpgradeManager::bladeSpeedBuyValText,
     &UpgradeManager::bladeSpeedBuyVal, &UpgradeManager::bladeSpeedSlider,
     &UpgradeManager::bladeSpeedFullText, &UpgradeManager::bladeSpeedFull, saved::BladeSpeedBuyVal,
     saved::BladeSpeedSliderVal, saved::BladeSpeedFull,
     [](Cutter& c, const UpgradeManager& p) { c.IncreaseBladeSpeed(p.increasebladeSpeedVal); }},
}};

// The order counts: CheckButtonsActive reads the money from _GameManager and compares it with
// prices that UpdateBuyAmountsText_Slider has to load first.
void UpgradeManager::onEnable() {
    _GameManager = lv::findObjectOfType<GameManager>();
    UpdateBuyAmountsText_Slider();
    CheckButtonsActive();
    Instance = *this;
    // Dropping the former token keeps repeated enabling from leaving two listeners.
    wallet::changed().remove(walletListener_.token);
    // The listener holds a Ref, not this, so a call after the panel is gone finds null and does
    // nothing.
    walletListener_.token = wallet::changed().add([self = lv::Ref<UpgradeManager>(*this)](int) {
        if (UpgradeManager* sheet = self.get(); sheet && sheet->isActiveAndEnabled())
            sheet->CheckButtonsActive();
    });
}

void UpgradeManager::onDisable() {
    wallet::changed().remove(walletListener_.token);
    walletListener_.token = 0;
}

void UpgradeManager::UpdateBuyAmountsText_Slider() {
    for (const Upgrade& u : upgrades) {
        if (!saved::isSet(u.fullKey)) continue;
        (this->*u.fullText)->setActive(true);
        lv::Slider& slider = *(this->*u.slider);
        slider.setValue(slider.maxValue());
        (this->*u.button)->interactable = false;
        this->*u.full = true;
    }
    for (const Upgrade& u : upgrades) {
        this->*u.price = saved::read(u.priceKey, moneyIncreaseVal);
        (this->*u.priceText)->text = std::to_string(this->*u.price);
        (this->*u.slider)->setValue(saved::read(u.progressKey));
    }
}

bool UpgradeManager::isFull(const Upgrade& u) const {
    return this->*u.full || saved::isSet(u.fullKey);
}

// A button is live when its upgrade is not full and the money covers the price; money equal to the
// price is enough.
void UpgradeManager::CheckButtonsActive() {
    const int wallet = _GameManager->moneyCount;
    for (const Upgrade& u : upgrades)
        (this->*u.button)->interactable = !isFull(u) && wallet >= this->*u.price;
}

void UpgradeManager::active() {
    CheckButtonsActive();
}

void UpgradeManager::Capacity() {
    buy(upgrades[0]);
}

void UpgradeManager::BladeLength() {
    buy(upgrades[1]);
}

void UpgradeManager::BladeSpeed() {
    buy(upgrades[2]);
}

void UpgradeManager::buy(const Upgrade& u) {
    int& price = this->*u.price;
    // The button guards a purchase; a caller that reaches it another way is held to the same terms.
    if (isFull(u)) {
        lv::Log::warning(
            fmt::format("UpgradeManager.{}: already bought {} times, nothing bought", u.name, MaxPurchases));
        return;
    }
    if (_GameManager->moneyCount < price) {
        lv::Log::warning(
            fmt::format("UpgradeManager.{}: the wallet holds {}, the price is {}, nothing bought", u.name,
                        _GameManager->moneyCount, price));
        return;
    }
    const lv::Prefs::Transaction purchase; // the money, price, progress and upgrade land together
    _GameManager->LessCash(price);
    // Grows by a fixed step: with moneyIncreaseVal at 200, a price of 200 becomes 400, then 600.
    // The old price is charged first.
    price += moneyIncreaseVal;
    saved::write(u.priceKey, price);
    lv::Slider& slider = *(this->*u.slider);
    slider.setValue(slider.value() + 1);
    saved::write(u.progressKey, slider.value());
    // Reads price and progress back from the store, so both must be written before it.
    UpdateBuyAmountsText_Slider();
    if (slider.value() == static_cast<float>(MaxPurchases)) {
        (this->*u.fullText)->setActive(true);
        this->*u.full = true;
        saved::set(u.fullKey);
    }
    u.apply(*lv::Ref<Cutter>(lv::findObjectOfType<Cutter>()), *this);
    // Needed after the price rise: the money left may no longer cover the next step.
    CheckButtonsActive();
    upgradeParticle->play();
    audioManager->playOneShot(particalsound);
    answerPurchase(u);
}

void UpgradeManager::answerPurchase(const Upgrade& u) {
    lv::Button& button = *(this->*u.button);
    feedback::pop(button.transform(), PulseAmount, PulseTime);
    // The step just bought fills in over the slider.
    lv::Slider& slider = *(this->*u.slider);
    lv::Transform* fill = slider.transform().find("Fill");
    lv::Image* glow = fill ? fill->gameObject().getComponent<lv::Image>() : nullptr;
    if (!glow) return;
    const float range = slider.maxValue() - slider.minValue();
    const float to = slider.normalizedValue();
    // One step back from the present value: on a slider from 0 to 10 standing at 4, to is 0.4 and
    // from is 0.3. A range of zero starts from 0.
    const float from = range > 0 ? std::max(0.0f, to - 1.0f / range) : 0.0f;
    glow->setFillAmount(from);
    fill->gameObject().setActive(true);
    const lv::Ref<lv::Image> shown(*glow);
    // The callbacks hold a Ref because the image may be destroyed while the tween still runs.
    lv::Tweens::value(*fill, from, to, FillTime, [shown](float v) {
        if (lv::Image* g = shown.get()) g->setFillAmount(v);
    }).onComplete([shown] {
        if (lv::Image* g = shown.get()) g->gameObject().setActive(false);
    });
}

} // namespace game
