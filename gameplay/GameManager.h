// The level's central object: the wallet, the level's earnings and its win and loss, the upgrade
// panel with its camera preset, the exit pop-up behind the back key, and the coin ad.
#pragma once

#include "gameplay/CameraFollow.h"
#include "gameplay/Wallet.h"
#include "platform/core/core.h"
#include "platform/ui/ui.h"

namespace game {

class GameManager : public lv::Behaviour<GameManager>, public RewardPayee {
public:
    static constexpr int WinThreshold = 1700;
    static constexpr float LossDelay = 1.0f;
    static constexpr float WinDelay = 0.2f;

    lv::Ref<CameraFollow> mCameraFollow;
    lv::Ref<lv::Text> moneytext;
    int moneyCount = 0;
    lv::Ref<lv::GameObject> UpgradePanel;
    int tempMoneyCount = 0;
    lv::Ref<lv::GameObject> retryPanel;
    lv::Ref<lv::GameObject> winPanel;
    lv::Ref<lv::GameObject> commingSoonPanel;
    lv::Ref<lv::GameObject> exitPopUp;
    static inline lv::Ref<GameManager> Instance;

    void start() override;
    void update() override;

    void PayCash(int amount);
    // An ad reward: into the wallet and the stored money, never toward the win.
    void PayReward(int amount) override;
    void LessCash(int amount);
    void OpenUpgradePanel();
    void CloseUpgradePanel();
    void RetryGame();
    void WinGame();
    void ExitPopUp();
    void ExitPopup();
    void YesExitGame();
    void watchad();

private:
    void InvokeRetryGame();
    void InvokeWinGame();
    void showMoney();
};

} // namespace game
