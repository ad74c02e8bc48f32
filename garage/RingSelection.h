// The skin shop: skins ("players") selected, bought for money or score, or unlocked free from their
// pop-ups; the money label, the "No Coins" notice, the coin ad, and the way back to the level.
#pragma once

#include <vector>

#include "gameplay/Wallet.h"
#include "platform/audio/audio_source.h"
#include "platform/core/core.h"
#include "platform/fx/fx.h"
#include "platform/ui/ui.h"

namespace game {

class RingSelection : public lv::Behaviour<RingSelection>, public RewardPayee {
public:
    static constexpr int MoneyPrice = 5000;
    static constexpr int ScorePrice = 10000;
    static constexpr float NoticeTime = 0.5f;
    static constexpr int FirstFreeSkin = 6; // spl13 unlocks skin 6, ..., spl18 skin 11

    std::vector<lv::Ref<lv::GameObject>> playerBtns;
    std::vector<lv::Ref<lv::GameObject>> players;
    lv::Ref<lv::GameObject> mBorder;
    std::vector<lv::Ref<lv::GameObject>> pops;
    std::vector<lv::Ref<lv::GameObject>> locks;
    lv::Ref<lv::Text> CoinsText;

private:
    int rewaredIndex = 0;

public:
    lv::Ref<lv::Text> RewaredText;
    lv::Ref<lv::Text> moneytext;
    int moneyCount = 0;
    lv::Ref<lv::Text> textfield;
    lv::Ref<lv::AudioSource> audioManager;
    lv::Ref<lv::ParticleSystem> boughtSparks; // over the stand at a purchase
    lv::AudioClip bsound;
    lv::Ref<lv::GameObject> mgameobject;
    static inline lv::Ref<RingSelection> Instance;
    int popNum = 0;

private:
    int lockNum = 0;

public:
    int playerNum = 0;

    void awake() override;
    void start() override;

    void OnClickPlayer(lv::GameObject& mPlayerBtn);
    void OnClickLock(lv::GameObject& lockNumber);
    void OnClickLock1(lv::GameObject& lockNumber);
    void spl13();
    void spl14();
    void spl15();
    void spl16();
    void spl17();
    void spl18();
    void close();
    void buy();
    void HideText();
    void HideText1();
    void UpdateCoins();
    // An ad reward: into the shown money and the stored money.
    void PayReward(int amount) override;
    void increementMoney();
    void PlayGame();
    void back();
    void NextLeve();
    void remove();
    void buttion();

private:
    void select(int skin, bool store);
    // Skin 0, or a skin whose unlock marker is stored.
    bool owned(int skin) const;
    void freeUnlock(int skin);
    void refuse();
    void click();
    void selected(); // the answers to a skin chosen and a skin bought
    void bought();
    // The skin number an object names, or -1 with a warning line naming the operation.
    int skinOf(const lv::GameObject& object, const char* operation) const;
};

} // namespace game
