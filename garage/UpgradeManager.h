// The in-level upgrade panel: three purchases (load capacity, blade length, blade speed) paid from
// the wallet, each with its price, a progress slider of ten purchases and a full marker, all stored.
#pragma once

#include <array>

#include "gameplay/CameraFollow.h"
#include "gameplay/GameManager.h"
#include "gameplay/SavedProgress.h"
#include "platform/audio/audio_source.h"
#include "platform/core/core.h"
#include "platform/core/fresh_on_copy.h"
#include "platform/core/signal.h"
#include "platform/fx/fx.h"
#include "platform/ui/ui.h"

namespace game {

class Cutter;

class UpgradeManager : public lv::Behaviour<UpgradeManager> {
public:
    static constexpr int MaxPurchases = 10;
    static constexpr float PulseAmount = 0.18f; // the price button at a purchase
    static constexpr float PulseTime = 0.25f;
    static constexpr float FillTime = 0.35f; // the step bought fills in over the slider (its "Fill")

    lv::Ref<lv::Button> capacityBtn, bladeLengthBtn, bladeSpeedBtn;
    lv::Ref<lv::Text> capacityBuyValText, bladeLengthBuyValText, bladeSpeedBuyValText;
    int moneyIncreaseVal = 0;
    int increaseCapacityVal = 0;
    int increasebladeSpeedVal = 0;
    float increasebladeLengthVal = 0;

private:
    int capacityBuyVal = 0, bladeLengthBuyVal = 0, bladeSpeedBuyVal = 0;

public:
    lv::Ref<lv::Slider> capacitySlider, bladeLengthSlider, bladeSpeedSlider;

private:
    bool capacityFull = false, bladeLengthFull = false, bladeSpeedFull = false;
    lv::Ref<GameManager> _GameManager;

public:
    lv::Ref<lv::GameObject> capacityFullText, bladeLengthFullText, bladeSpeedFullText;
    lv::Ref<lv::ParticleSystem> upgradeParticle;
    static inline lv::Ref<UpgradeManager> Instance;
    lv::AudioClip particalsound;
    lv::Ref<lv::AudioSource> audioManager;
    lv::Ref<CameraFollow> mCameraFollow;

    // While enabled it follows the wallet (wallet::changed), so that coins arriving can buy at once.
    void onEnable() override;
    void onDisable() override;

    void Capacity();
    void BladeLength();
    void BladeSpeed();
    void CheckButtonsActive();
    void active();

    // The current price of each upgrade, as the panel shows it.
    int capacityPrice() const { return capacityBuyVal; }
    int bladeLengthPrice() const { return bladeLengthBuyVal; }
    int bladeSpeedPrice() const { return bladeSpeedBuyVal; }

private:
    // One row of the purchase table.
    struct Upgrade {
        const char* name;
        lv::Ref<lv::Button> UpgradeManager::*button;
        lv::Ref<lv::Text> UpgradeManager::*priceText;
        int UpgradeManager::*price;
        lv::Ref<lv::Slider> UpgradeManager::*slider;
        lv::Ref<lv::GameObject> UpgradeManager::*fullText;
        bool UpgradeManager::*full;
        saved::PriceKey priceKey;
        saved::FloatKey progressKey;
        saved::FlagKey fullKey;
        void (*apply)(Cutter& mower, const UpgradeManager& panel);
    };
    static const std::array<Upgrade, 3> upgrades;

    void UpdateBuyAmountsText_Slider();
    void buy(const Upgrade& u);
    void answerPurchase(const Upgrade& u);
    bool isFull(const Upgrade& u) const;

    struct WalletListener {
        lv::Signal<int>::Token token = 0; // 0: not listening
    };
    lv::detail::FreshOnCopy<WalletListener> walletListener_; // a copy listens only once enabled
};

} // namespace game
