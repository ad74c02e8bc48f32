// The ad controller: it owns every ad of the game (banner, interstitial, splash, rewarded, rewarded
// interstitial, app open), starts the ads service, shows the app-open ad on a return to the
// foreground, pays rewarded ads into the level's wallet or the shop's, and runs the ad timer that
// offers an interstitial every 50 seconds. It survives scene loads; its panels hang from its own UI
// root.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "gameplay/Wallet.h"
#include "platform/core/core.h"
#include "platform/sdk/ads/ads.h"
#include "platform/ui/ui.h"

namespace game {

class GoogleAdMobController : public lv::Behaviour<GoogleAdMobController> {
public:
    using InterstitialAd = lv::sdk::ads::InterstitialAd;
    using RewardedAd = lv::sdk::ads::RewardedAd;
    using RewardedInterstitialAd = lv::sdk::ads::RewardedInterstitialAd;
    using AppOpenAd = lv::sdk::ads::AppOpenAd;
    using BannerView = lv::sdk::ads::BannerView;

    static constexpr int FirstGameScene = 1;
    static constexpr int LevelReward = 200;
    static constexpr int ShopReward = 500;
    static constexpr float DispatchDelay = 0.5f;
    static constexpr float PaymentDelay = 1.2f;
    static constexpr float CountdownSeconds = 50;
    static constexpr int NoticeSecond = 5;
    static constexpr const char* LevelRewardType = "videoadss";
    static constexpr const char* ShopRewardType = "videoads";
    static constexpr const char* UmpSceneName = "GoogleUmpScene";
    static constexpr const char* OfflineMessage = "Error. Check internet connection!";

    static inline lv::Ref<GoogleAdMobController> Instance;
    const double APPOPEN_TIMEOUT = 4 * 60 * 60; // seconds
    double appOpenExpireTime = 0;               // device clock, seconds since 1970
    std::shared_ptr<AppOpenAd> appOpenAd;
    std::shared_ptr<BannerView> bannerView;
    std::shared_ptr<InterstitialAd> interstitialAd;
    std::shared_ptr<InterstitialAd> splashAd;
    std::shared_ptr<RewardedAd> rewardedAd;
    std::shared_ptr<RewardedInterstitialAd> rewardedInterstitialAd;
    lv::UiEvent OnAdLoadedEvent;
    lv::UiEvent OnAdFailedToLoadEvent;
    lv::UiEvent OnAdOpeningEvent;
    lv::UiEvent OnAdClosedEvent;
    int flag = 0;
    static inline std::string rewardType; // empty: none

    // The wallet that a reward of this type goes to while its owner lives (the level's, the shop's).
    // A reward goes to the payee of its type, else to any live payee, else into the stored money alone.
    template <class T> static void RegisterPayee(const std::string& type, T& payee) {
        payees_[type] = {lv::Ref<lv::Component>(payee), &payee};
    }
    // The live payee registered under type, or null.
    static RewardPayee* payeeOf(const std::string& type);
    lv::Ref<lv::GameObject> rewadnonpop;
    lv::Ref<lv::GameObject> Noadpop;
    lv::Ref<lv::Text> txtTimer;
    lv::Ref<lv::Image> reviveCoverImg;
    lv::Ref<lv::GameObject> reviveUI;
    lv::Ref<lv::GameObject> timpop;
    // The build index the consent scene returns to: the scene LoadUmpScene left.
    int umpReturnScene = FirstGameScene;

    void awake() override;
    void start() override;
    void update() override;

    // Set-up (5.1).
    lv::sdk::ads::AdRequest CreateAdRequest() const;
    void HandleInitCompleteAction(const lv::sdk::ads::InitializationStatus& status);
    void OnAppStateChanged(lv::sdk::ads::AppState state);
    void OpenAdInspector();
    void LoadUmpScene();

    // The formats (5.2).
    void RequestBannerAd();
    void DestroyBannerAd();
    void RequestAndLoadInterstitialAd();
    void ShowInterstitialAd();
    void Adinter();
    void DestroyInterstitialAd();
    void RequestAndLoadSplashAd();
    void ShowSplashAd();
    void DestroySplashAd();
    void RequestAndLoadRewardedAd();
    void RequestAndLoadRewardedInterstitialAd();
    void ShowRewardedInterstitialAd();
    void RequestAndLoadAppOpenAd();
    bool IsAppOpenAdAvailable() const;
    void ShowAppOpenAd();
    void DestroyAppOpenAd();

    // Rewards and prompts (5.3).
    void ShowRewardedAd();
    lv::Routine firstload(float waitTime);
    lv::Routine secondload(float waitTime);
    void RewardAfterWatchAd();
    void addcoins();
    void rewadcoin();
    void noadtost();
    void Timebasepop();
    void pop();
    void Timegam();

    // The ad timer, for tests: whether a countdown runs and its remaining seconds.
    bool countdownRunning() const { return countdown_.running; }
    float countdownRemaining() const { return countdown_.remaining; }

    // One full-screen format's differences from the interstitial.
    struct Format {
        const char* slot;  // the unit id's setting: "ads.unit.<slot>"
        const char* label; // in the status texts
        bool destroyBefore;
        void (GoogleAdMobController::*afterStore)();
        void (GoogleAdMobController::*loadFailed)();
        void (GoogleAdMobController::*closed)();
        void (GoogleAdMobController::*showFailed)();
    };

private:
    struct Payee {
        lv::Ref<lv::Component> owner;
        RewardPayee* payee = nullptr;
    };
    static inline std::map<std::string, Payee> payees_;

    static const Format Interstitial, Splash, Rewarded, RewardedInterstitial, AppOpen;

    struct Countdown {
        bool running = false;
        bool firstStep = true;
        float remaining = 0;
    };

    template <class T>
    void requestAndLoad(const Format& format, std::shared_ptr<T> GoogleAdMobController::*held);
    template <class T> void subscribe(T& ad, const Format& format);
    void showRewarded(const char* line);
    // A reward granted in an earlier run and not paid then (a kill in the delay) is paid at start.
    void payPendingReward();
    void ReviveCountDown();
    void endCountdown();
    // The five-seconds notice's words with n seconds left: "An ad starts in 5 seconds" ... "now".
    static std::string noticeText(int seconds);
    void showNoticeSeconds(int seconds);
    bool offline() const;
    void hideRewadnonpop();
    void startFirstload();
    void splashLoaded();
    void interstitialClosed();
    void leaveSplash();
    void splashClosed();
    void splashFailed();
    void rewardedClosed();
    void rewardedInterstitialClosed();
    void appOpenLoaded();
    void appOpenClosed();
    void nothing() {}
    // A reward credited to the stored "Money" and to the wallet of the scene in play, if one is live.
    void pay(int amount, const std::string& type);

    Countdown countdown_;
    int scene_ = -1; // the build index of the scene that made the controller
    int appStateToken_ = 0;
    bool appStateSubscribed_ = false;
};

} // namespace game
