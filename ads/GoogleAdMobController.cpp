/*
 * Takes a full-screen ad from request to close through two templates, requestAndLoad and
 * subscribe, with a Format row supplying the steps in which the formats differ; the banner has its
 * own path. SDK callbacks hold a Ref and look the controller up when they run, so a late one finds
 * null, not a destroyed object. A granted reward is saved as pending, then dispatched, then paid
 * by pay, which lowers the pending amount again. Through flag, the showing methods tell
 * OnAppStateChanged to hold back the app-open ad. The ad timer runs from update.
 */
#include "ads/GoogleAdMobController.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include <fmt/format.h>

#include "gameplay/CollectAnimation.h"
#include "gameplay/SavedProgress.h"
#include "gameplay/Wallet.h"
#include "platform/math/math.h"
#include "platform/prefs/prefs.h"
#include "platform/sdk/sdk.h"

namespace game {

namespace ads = lv::sdk::ads;
using Controller = GoogleAdMobController;

namespace {

// The status texts: logged, so a run shows what each ad did.
void PrintStatus(const std::string& text) {
    lv::Log::info(text);
}

// An integer nearest to x; exactly halfway goes to the even one.
float nearestEven(float x) {
    const float down = std::floor(x);
    const float diff = x - down;
    if (diff < 0.5f) return down;
    if (diff > 0.5f) return down + 1;
    // The remainder by 2 tells whether the lower neighbour is even: 2.5 gives 2, while 3.5 gives
    // 4.
    return std::fmod(down, 2.0f) == 0 ? down : down + 1;
}

} // namespace

// The full-screen formats, each as it differs from the interstitial.
const Controller::Format Controller::Interstitial{"interstitial",
                                                  "Interstitial",
                                                  true,
                                                  &Controller::nothing,
                                                  &Controller::nothing,
                                                  &Controller::interstitialClosed,
                                                  &Controller::hideRewadnonpop};
// The four steps stand in the order after storing, load failed, closed, show failed. A splash ad
// that fails to show leaves the start scene just as a closed one does, since no close would follow
// to do it.
const Controller::Format Controller::Splash{"splash",
                                            "Splash",
                                            true,
                                            &Controller::splashLoaded,
                                            &Controller::nothing,
                                            &Controller::splashClosed,
                                            &Controller::splashFailed};
// A failed or empty load hides the fetching overlay, which nothing else would.
const Controller::Format Controller::Rewarded{"rewarded",
                                              "Rewarded",
                                              false,
                                              &Controller::startFirstload,
                                              &Controller::hideRewadnonpop,
                                              &Controller::rewardedClosed,
                                              &Controller::hideRewadnonpop};
const Controller::Format Controller::RewardedInterstitial{
    "rewarded-interstitial", "Rewarded Interstitial", false,
    &Controller::nothing,    &Controller::nothing,    &Controller::rewardedInterstitialClosed,
    &Controller::nothing};
// RequestAndLoadAppOpenAd destroys and clears the held one itself.
const Controller::Format Controller::AppOpen{"app-open",
                                             "App Open",
                                             false,
                                             &Controller::appOpenLoaded,
                                             &Controller::nothing,
                                             &Controller::appOpenClosed,
                                             &Controller::RequestAndLoadAppOpenAd};

// ---------------------------------------------------------------- set-up

void GoogleAdMobController::awake() {
    Instance = *this;
    // Kept because the controller outlives this scene: splashLoaded and leaveSplash compare it
    // with the active scene to tell whether the start scene is still in play.
    scene_ = lv::SceneManager::activeScene().buildIndex;
    engine().dontDestroyOnLoad(gameObject());
}

void GoogleAdMobController::start() {
    RequestBannerAd();
    ads::setiOSAppPauseOnBackground(true);
    ads::RequestConfiguration configuration;
    configuration.tagForChildDirectedTreatment = ads::TagForChildDirectedTreatment::Unspecified;
    configuration.testDeviceIds = {ads::SimulatorDeviceId, ads::testDeviceId()};
    ads::setRequestConfiguration(configuration);
    lv::Ref<Controller> self = *this;
    ads::initialize([self](const ads::InitializationStatus& status) {
        if (Controller* c = self.get()) c->HandleInitCompleteAction(status);
    });
    // The answer of the consent screen once given; consent until then.
    const int consent = saved::read(saved::AdConsent);
    ads::Mediation::setHasUserConsent(consent != 0);
    ads::Mediation::setIsAgeRestrictedUser(true);
    appStateToken_ = ads::AppStateEventNotifier::subscribe([self](ads::AppState state) {
        if (Controller* c = self.get()) c->OnAppStateChanged(state);
    });
    appStateSubscribed_ = true;
    RequestAndLoadAppOpenAd();
    RequestAndLoadInterstitialAd();
    payPendingReward();
}

// Settles what showRewarded saved but pay never reached. If the game was killed after a shop
// reward was granted, 500 is still pending; this start credits 500 to the stored money and writes
// 0. No payee is looked for and no coins fly. With nothing pending it returns before opening a
// transaction.
void GoogleAdMobController::payPendingReward() {
    const int pending = saved::read(saved::PendingReward);
    if (pending <= 0) return;
    // Holds both writes together. A kill between them would otherwise leave the money credited and
    // the amount still pending, to be paid a second time at the next start.
    const lv::Prefs::Transaction payment;
    wallet::creditStored(pending);
    saved::write(saved::PendingReward, 0);
    lv::Log::info(fmt::format("Paid the reward of {} granted before the last run ended into the stored money",
                              pending));
}

void GoogleAdMobController::update() {
    ReviveCountDown();
}

ads::AdRequest GoogleAdMobController::CreateAdRequest() const {
    ads::AdRequest request;
    request.keywords.push_back(ads::requestKeyword());
    return request;
}

void GoogleAdMobController::HandleInitCompleteAction(const ads::InitializationStatus&) {
    lv::Log::info("Initialization complete.");
}

// The decision is queued for the update loop, and the controller is looked up there again, as it
// may be gone by then. A move to the background leaves flag as it is; a return to the foreground
// ends with flag at 0 on either path.
void GoogleAdMobController::OnAppStateChanged(ads::AppState state) {
    lv::Log::info(std::string("App State is ") + ads::appStateName(state));
    lv::Ref<Controller> self = *this;
    ads::MobileAdsEventExecutor::executeInUpdate([self, state] {
        Controller* c = self.get();
        if (!c || state != ads::AppState::Foreground) return;
        // Coming back from a full-screen ad is also a return to the foreground.
        // ShowInterstitialAd, ShowSplashAd, ShowRewardedAd and showRewarded set flag to 1, so that
        // this return uses it up instead of putting an app-open ad on top; the next return may
        // show one.
        if (c->flag == 1) {
            c->flag = 0;
            return;
        }
        c->ShowAppOpenAd();
        c->flag = 0;
    });
}

void GoogleAdMobController::OpenAdInspector() {
    PrintStatus("Opening Ad inspector.");
    ads::openAdInspector([](const std::optional<ads::AdError>& error) {
        if (error)
            PrintStatus("Ad inspector failed to open with error: " + error->message);
        else
            PrintStatus("Ad inspector opened successfully.");
    });
}

void GoogleAdMobController::LoadUmpScene() {
    // Asked from the consent scene itself, the way back stays the scene that opened it.
    const lv::SceneInfo here = lv::SceneManager::activeScene();
    if (here.name != UmpSceneName) umpReturnScene = here.buildIndex;
    lv::SceneManager::loadScene(UmpSceneName);
}

bool GoogleAdMobController::offline() const {
    return lv::Application::internetReachability() == lv::NetworkReachability::NotReachable;
}

// ---------------------------------------------------------------- the family

template <class T>
void GoogleAdMobController::requestAndLoad(const Format& f, std::shared_ptr<T> Controller::*held) {
    // Interstitial and splash ads are released before their successor is requested. Rewarded and
    // rewarded interstitial ads stay usable until a loaded one takes their place, which is what
    // secondload relies on.
    if (f.destroyBefore && this->*held) (this->*held)->destroy();
    PrintStatus(std::string("Requesting ") + f.label + " ad.");
    lv::Ref<Controller> self = *this;
    // The row is captured by reference, which holds because the Format objects are static and
    // outlive any load. A Format built on the stack must not be passed in.
    auto loaded = [self, &f, held](std::shared_ptr<T> ad, const std::optional<ads::AdError>& error) {
        Controller* c = self.get();
        if (!c) return;
        // A null ad without an error counts as a failure too. The held member is not touched on
        // this path, so an earlier ad stays where it was.
        if (error || !ad) {
            PrintStatus(std::string(f.label) + " ad failed to load" +
                        (error ? " with error: " + error->message : std::string(".")));
            return (c->*f.loadFailed)();
        }
        PrintStatus(std::string(f.label) + " ad loaded.");
        // Must come before the row's step: splashLoaded and ShowSplashAd work on the splashAd
        // member, not on the ad passed to this callback.
        c->*held = ad;
        (c->*f.afterStore)();
        // The member step may have given the ad up (a splash ad after its scene was left).
        if (c->*held == ad) c->subscribe(*ad, f);
    };
    const std::string unit = ads::unitId(f.slot);
    // Only the app-open load takes an orientation. The branch is chosen at compile time, as a
    // plain if would need both calls to compile for each ad type.
    if constexpr (std::is_same_v<T, AppOpenAd>)
        T::load(unit, ads::ScreenOrientation::Portrait, CreateAdRequest(), loaded);
    else
        T::load(unit, CreateAdRequest(), loaded);
}

// The handlers hang on one ad object, so each newly loaded ad that is kept needs its own call.
// Opening is treated alike for the formats, while closing and a failed show go through the row.
// The status line is logged before the controller is looked up, so it appears even when the
// controller is gone.
template <class T> void GoogleAdMobController::subscribe(T& ad, const Format& f) {
    lv::Ref<Controller> self = *this;
    const std::string label = f.label;
    ad.OnAdFullScreenContentOpened += [self, label] {
        PrintStatus(label + " ad opening.");
        if (Controller* c = self.get()) c->OnAdOpeningEvent.invoke();
    };
    ad.OnAdFullScreenContentClosed += [self, &f] {
        PrintStatus(std::string(f.label) + " ad closed.");
        if (Controller* c = self.get()) (c->*f.closed)();
    };
    ad.OnAdFullScreenContentFailed += [self, &f](const ads::AdError& error) {
        PrintStatus(std::string(f.label) + " ad failed to show with error: " + error.message);
        if (Controller* c = self.get()) (c->*f.showFailed)();
    };
}

void GoogleAdMobController::hideRewadnonpop() {
    rewadnonpop->setActive(false);
}

// ---------------------------------------------------------------- banner

void GoogleAdMobController::RequestBannerAd() {
    PrintStatus("Requesting Banner ad.");
    // The banner is replaced at request time, unlike the full-screen ads, whose new object arrives
    // with the load. In this class OnAdLoadedEvent and OnAdFailedToLoadEvent are raised by the
    // banner alone.
    if (bannerView) bannerView->destroy();
    bannerView =
        std::make_shared<BannerView>(ads::unitId("banner"), ads::AdSize::banner(), ads::AdPosition::Bottom);
    lv::Ref<Controller> self = *this;
    bannerView->OnBannerAdLoaded += [self] {
        PrintStatus("Banner ad loaded.");
        if (Controller* c = self.get()) c->OnAdLoadedEvent.invoke();
    };
    bannerView->OnBannerAdLoadFailed += [self](const ads::AdError& error) {
        PrintStatus("Banner ad failed to load with error: " + error.message);
        if (Controller* c = self.get()) c->OnAdFailedToLoadEvent.invoke();
    };
    bannerView->OnAdFullScreenContentOpened += [self] {
        PrintStatus("Banner ad opening.");
        if (Controller* c = self.get()) c->OnAdOpeningEvent.invoke();
    };
    bannerView->OnAdFullScreenContentClosed += [self] {
        PrintStatus("Banner ad closed.");
        if (Controller* c = self.get()) c->OnAdClosedEvent.invoke();
    };
    // Comes last so that the handlers are in place before a load result can arrive.
    bannerView->loadAd(CreateAdRequest());
}

void GoogleAdMobController::DestroyBannerAd() {
    if (bannerView) bannerView->destroy();
}

// ---------------------------------------------------------------- interstitial

void GoogleAdMobController::RequestAndLoadInterstitialAd() {
    requestAndLoad(Interstitial, &Controller::interstitialAd);
}

void GoogleAdMobController::ShowInterstitialAd() {
    flag = 1;
    if (interstitialAd && interstitialAd->canShowAd()) interstitialAd->show();
    // Checked apart from the showing, since an ad loaded earlier may still be shown without a
    // connection. Hiding the overlay here matters when no ad opens, as no close would then hide
    // it.
    if (offline()) {
        lv::Log::info(OfflineMessage);
        hideRewadnonpop();
    }
}

void GoogleAdMobController::Adinter() {
    if (interstitialAd) interstitialAd->show();
    lv::Log::info("FIRST ADDDDDD");
}

void GoogleAdMobController::DestroyInterstitialAd() {
    if (interstitialAd) interstitialAd->destroy();
}

// An interstitial can be shown once, so its close requests the next one; start requests the first.
// The ad timer then finds one ready if the load ends within the countdown.
void GoogleAdMobController::interstitialClosed() {
    hideRewadnonpop();
    RequestAndLoadInterstitialAd();
    OnAdClosedEvent.invoke();
}

// ---------------------------------------------------------------- splash

void GoogleAdMobController::RequestAndLoadSplashAd() {
    requestAndLoad(Splash, &Controller::splashAd);
}

void GoogleAdMobController::splashLoaded() {
    // Shown over the start scene only: once it has been left, a splash ad would cover a level and its
    // close would reload the first game scene under the player.
    if (lv::SceneManager::activeScene().buildIndex != scene_) {
        lv::Log::info("Splash ad loaded after the start scene was left: destroyed unshown.");
        splashAd->destroy();
        // Clearing the member is the sign to requestAndLoad that the ad was given up: the held
        // pointer no longer equals the loaded one, and no handlers are added.
        splashAd.reset();
        return;
    }
    ShowSplashAd();
}

void GoogleAdMobController::ShowSplashAd() {
    flag = 1;
    if (splashAd && splashAd->canShowAd()) {
        splashAd->show();
        Timebasepop();
        return;
    }
    // Without a shown ad there is no close event to wait for, so the move to the first game scene
    // is made here at once.
    PrintStatus("Splash ad is not ready yet.");
    if (splashAd) splashAd->destroy();
    lv::SceneManager::loadScene(FirstGameScene);
}

void GoogleAdMobController::DestroySplashAd() {
    if (splashAd) splashAd->destroy();
}

// The splash ad hands over from the start scene; a splash ad still on screen when the wait has
// already moved on to the level must not reload the level in play.
void GoogleAdMobController::leaveSplash() {
    // With scene_ at 0 and scene 0 still active, build index 1 is loaded; if scene 1 or a later
    // one is already active, nothing is reloaded and the player's progress in it stays.
    if (lv::SceneManager::activeScene().buildIndex == scene_)
        lv::SceneManager::loadScene(FirstGameScene);
    else
        lv::Log::info("Splash ad ended after the start scene was left: the scene in play is kept.");
}

void GoogleAdMobController::splashClosed() {
    leaveSplash();
    OnAdClosedEvent.invoke();
}

void GoogleAdMobController::splashFailed() {
    leaveSplash();
}

// ---------------------------------------------------------------- rewarded

void GoogleAdMobController::RequestAndLoadRewardedAd() {
    requestAndLoad(Rewarded, &Controller::rewardedAd);
}

// The step after storing for rewarded ads, so a finished load leads to showing without a further
// call. The wait of 0.2 seconds also lets requestAndLoad add its handlers first; shown straight
// from here, the ad would open before they are attached.
void GoogleAdMobController::startFirstload() {
    startRoutine(firstload(0.2f));
}

// Requests no successor, unlike the interstitial's close, because ShowRewardedAd asks for a new ad
// on each call.
void GoogleAdMobController::rewardedClosed() {
    // A game paused through the time scale while the ad showed would hold the dispatch's timer.
    lv::Time::setTimeScale(1);
    OnAdClosedEvent.invoke();
    hideRewadnonpop();
}

// ---------------------------------------------------------------- rewarded interstitial

void GoogleAdMobController::RequestAndLoadRewardedInterstitialAd() {
    requestAndLoad(RewardedInterstitial, &Controller::rewardedInterstitialAd);
}

void GoogleAdMobController::ShowRewardedInterstitialAd() {
    if (!rewardedInterstitialAd) return PrintStatus("Rewarded Interstitial ad is not ready yet.");
    rewardedInterstitialAd->show([](const ads::Reward& reward) {
        PrintStatus(fmt::format("Rewarded interstitial granded a reward: {:g}", reward.amount));
    });
}

void GoogleAdMobController::rewardedInterstitialClosed() {
    OnAdClosedEvent.invoke();
}

// ---------------------------------------------------------------- app open

void GoogleAdMobController::RequestAndLoadAppOpenAd() {
    // Also clears the member, so the old ad is never offered while the new one loads. This method
    // runs at start, after a close and, through the row, after a failed show.
    DestroyAppOpenAd();
    requestAndLoad(AppOpen, &Controller::appOpenAd);
}

bool GoogleAdMobController::IsAppOpenAdAvailable() const {
    // Shown while the clock is before its expiry: an ad exactly four hours old is not.
    return appOpenAd && appOpenAd->canShowAd() && lv::sdk::DeviceClock::now() < appOpenExpireTime;
}

void GoogleAdMobController::ShowAppOpenAd() {
    if (IsAppOpenAdAvailable()) appOpenAd->show();
}

// Unlike the other Destroy methods it resets the pointer as well, so a second call does nothing
// and IsAppOpenAdAvailable answers false until a load succeeds.
void GoogleAdMobController::DestroyAppOpenAd() {
    if (!appOpenAd) return;
    appOpenAd->destroy();
    appOpenAd.reset();
}

// The four hours, 14,400 seconds, count from the ad's arrival, not from its request. Loaded at
// device time 1,000 it expires at 15,400: at 15,399 it may still be shown, at 15,400 no longer.
void GoogleAdMobController::appOpenLoaded() {
    appOpenExpireTime = lv::sdk::DeviceClock::now() + APPOPEN_TIMEOUT;
}

void GoogleAdMobController::appOpenClosed() {
    OnAdClosedEvent.invoke();
    RequestAndLoadAppOpenAd();
}

// ---------------------------------------------------------------- rewards and prompts

void GoogleAdMobController::ShowRewardedAd() {
    // Asking is enough to get the ad shown, as startFirstload takes over once it has loaded. The
    // overlay raised next covers the wait and is hidden by a close, a failure or the offline
    // branch below.
    RequestAndLoadRewardedAd();
    rewadnonpop->setActive(true);
    flag = 1;
    Timebasepop();
    // A fallback for a slow load: if an ad is held already, secondload looks again after 14.8
    // seconds and shows whichever ad the member holds then.
    if (rewardedAd && rewardedAd->canShowAd()) startRoutine(secondload(14.8f));
    if (offline()) {
        hideRewadnonpop();
        lv::Log::info(OfflineMessage);
        Noadpop->setActive(true);
        invoke(&Controller::noadtost, 0.9f);
    }
}

// Needs a non-null rewardedAd; firstload and secondload test it just before calling. rewardType is
// read when the reward is granted, not when the ad opens, so it has to keep its value while the ad
// is on screen.
void GoogleAdMobController::showRewarded(const char* line) {
    flag = 1;
    lv::Ref<Controller> self = *this;
    rewardedAd->show([self](const ads::Reward&) {
        PrintStatus("Rewarded ad granted a reward: " + rewardType);
        // Kept as pending from now on, so that a kill before the payment does not lose it.
        const int amount = rewardType == ShopRewardType    ? ShopReward
                           : rewardType == LevelRewardType ? LevelReward
                                                           : 0;
        // Adds to what is still unpaid: 200 pending and a shop reward of 500 make 700. An empty or
        // unknown type gives 0 and leaves the saved amount alone.
        if (amount > 0)
            saved::write(saved::PendingReward,
                         lv::math::addSaturated(saved::read(saved::PendingReward), amount));
        // The saving above does not need the controller. If it is gone, no payment is dispatched
        // and the amount waits for payPendingReward.
        if (Controller* c = self.get()) c->invoke(&Controller::RewardAfterWatchAd, DispatchDelay);
    });
    lv::Log::info(line);
}

lv::Routine GoogleAdMobController::firstload(float waitTime) {
    co_await lv::WaitSeconds{waitTime};
    if (rewardedAd) showRewarded("firstload rewad");
}

// The ad is tested after the wait, not before, since firstload may have shown it meanwhile or a
// newer one may have replaced it. If nothing can be shown, the overlay is taken down here, as no
// close event would do it.
lv::Routine GoogleAdMobController::secondload(float waitTime) {
    co_await lv::WaitSeconds{waitTime};
    if (rewardedAd && rewardedAd->canShowAd()) {
        showRewarded("secondload rewad");
    } else {
        if (rewardedAd) rewardedAd->destroy();
        hideRewadnonpop();
    }
}

// Runs 0.5 seconds after the grant and sets the payment another 1.2 seconds later, so the money
// comes about 1.7 seconds after the grant, leaving time for the coins to fly.
void GoogleAdMobController::RewardAfterWatchAd() {
    lv::Time::setTimeScale(1);
    // The payment runs whatever scene is in play then; only the coin flight needs the wallet's scene.
    if (rewardType == ShopRewardType) {
        lv::Log::info("videos");
        invoke(&Controller::rewadcoin, PaymentDelay);
        // The flight gets empty callbacks because it is only for show. The money comes from the
        // delayed call, so a missing animation or wallet does not stop the payment.
        if (payeeOf(ShopRewardType) && CollectAnimation2::instance)
            CollectAnimation2::instance->Collect([] {}, [](float) {});
    }
    if (rewardType == LevelRewardType) {
        lv::Log::info("videos");
        if (payeeOf(LevelRewardType) && CollectAnimation::instance)
            CollectAnimation::instance->Collect([] {}, [](float) {});
        invoke(&Controller::addcoins, PaymentDelay);
    }
}

// An entry stays in the map after its owner is destroyed, and its raw payee pointer is then stale.
// Testing the Ref first keeps that pointer from being handed out; an unknown type gives null as
// well.
RewardPayee* GoogleAdMobController::payeeOf(const std::string& type) {
    const auto it = payees_.find(type);
    return it != payees_.end() && it->second.owner ? it->second.payee : nullptr;
}

void GoogleAdMobController::pay(int amount, const std::string& type) {
    const lv::Prefs::Transaction payment; // the money and the pending reward's end land together
    // Takes off this payment alone: with 700 pending, paying 200 leaves 500 for the other reward.
    // The floor of 0 keeps a payment with nothing pending from storing a negative amount.
    saved::write(saved::PendingReward, std::max(0, saved::read(saved::PendingReward) - amount));
    RewardPayee* payee = payeeOf(type);
    // Reached with a null payee when the one for this type is gone; the first live one in key
    // order is taken. A level reward of 200 that falls due while only the shop's wallet lives goes
    // to the shop's wallet.
    for (auto it = payees_.begin(); !payee && it != payees_.end(); ++it)
        payee = payeeOf(it->first);
    if (payee)
        payee->PayReward(amount);
    else
        wallet::creditStored(amount);
}

// The amounts here and in rewadcoin must equal those showRewarded adds as pending. If a smaller
// one were paid, the rest would stay pending and be paid at the next start.
void GoogleAdMobController::addcoins() {
    pay(LevelReward, LevelRewardType);
}

void GoogleAdMobController::rewadcoin() {
    pay(ShopReward, ShopRewardType);
}

void GoogleAdMobController::noadtost() {
    Noadpop->setActive(false);
}

// Hiding the panel for half a second also restarts the ad timer: ReviveCountDown drops its
// countdown while the panel is inactive and begins again at 50 once pop has brought it back.
void GoogleAdMobController::Timebasepop() {
    reviveUI->setActive(false);
    invoke(&Controller::pop, 0.5f);
}

void GoogleAdMobController::pop() {
    reviveUI->setActive(true);
}

void GoogleAdMobController::Timegam() {
    Instance->ShowInterstitialAd();
}

// ---------------------------------------------------------------- the ad timer

void GoogleAdMobController::ReviveCountDown() {
    if (!countdown_.running) countdown_ = {true, true, CountdownSeconds};
    // The end is tested before time is taken off, so the step that reaches zero still draws its
    // last state and the interstitial follows on the next update.
    if (!countdown_.firstStep && countdown_.remaining <= 0) return endCountdown();
    countdown_.firstStep = false;
    // A hidden panel, or one under a hidden parent, drops the countdown rather than pausing it:
    // hidden with 20 seconds left, it starts from 50 when seen again.
    if (!reviveUI->activeInHierarchy()) {
        countdown_.running = false;
        return;
    }
    countdown_.remaining -= lv::Time::deltaTime();
    const float n = nearestEven(countdown_.remaining);
    // With 0.01 left and a frame of 0.02 seconds, remaining becomes -0.01, which rounds to 0 and
    // is drawn. After a longer frame, -0.7 rounds to -1 and nothing is drawn; the next update ends
    // the countdown either way.
    if (n >= 0) {
        // The dial stays full until five seconds are left, because larger quotients are clamped to
        // 1; at 2.5 seconds it is half full.
        reviveCoverImg->setFillAmount(std::clamp(countdown_.remaining / NoticeSecond, 0.0f, 1.0f));
        txtTimer->text = std::to_string(static_cast<int>(n));
        // The rounded value is 5 while remaining lies between 4.5 and 5.5, as 5.5 itself rounds to
        // 6 and 4.5 to 4. The notice thus opens about half a second before the five seconds begin.
        if (n == NoticeSecond) timpop->setActive(true);
        if (n <= NoticeSecond) showNoticeSeconds(static_cast<int>(n));
    }
}

std::string GoogleAdMobController::noticeText(int seconds) {
    if (seconds <= 0) return "An ad starts now";
    if (seconds == 1) return "An ad starts in 1 second";
    return fmt::format("An ad starts in {} seconds", seconds);
}

// The notice counts down with the dial.
void GoogleAdMobController::showNoticeSeconds(int seconds) {
    if (lv::Text* words = timpop->getComponentInChildren<lv::Text>(true)) words->text = noticeText(seconds);
}

// Ends one round and prepares the next: the panel is hidden, and pop brings it back after half a
// second, when a new countdown of 50 begins. This does not depend on an interstitial having been
// shown, so the timer keeps going without one.
void GoogleAdMobController::endCountdown() {
    countdown_.running = false;
    reviveUI->setActive(false);
    Timegam();
    invoke(&Controller::pop, 0.5f);
    timpop->setActive(false);
}

} // namespace game
