/*
 * Requests the splash ad first, swaps the screen objects, then starts a routine that shows the ad
 * after the wait; offline, it also loads the first game scene directly. The two run-once events
 * each spend their own saved flag.
 */
#include "frontend/start.h"

#include "ads/GoogleAdMobController.h"
#include "analytics/gameanalytics.h"
#include "gameplay/SavedProgress.h"
#include "platform/prefs/prefs.h"

namespace game {

namespace {

void runOnce(saved::IntKey key) {
    // Only a value of 1 counts as not yet run; the 0 written below makes later calls return here.
    if (saved::read(key) != 1) return;
    const lv::Prefs::Transaction firstRun;
    lv::Log::info("First Time Opening");
    saved::write(key, 0);
}

} // namespace

void start::starting() {
    GoogleAdMobController::Instance->RequestAndLoadSplashAd();
    a->setActive(false);
    b->setActive(true);
    LAD->setActive(true);
    startRoutine(Loadingad());
    if (lv::Application::internetReachability() == lv::NetworkReachability::NotReachable) {
        lv::Log::info(GoogleAdMobController::OfflineMessage);
        lv::SceneManager::loadScene(FirstGameScene);
    }
    gameanalytics::Instance->SplashPage();
}

void start::flashad() {
    runOnce(saved::FirstTimeOpening);
}

void start::loadingtitl() {
    runOnce(saved::FirstTimeOpenings);
}

lv::Routine start::Loadingad() {
    co_await lv::WaitSeconds{SplashWait};
    GoogleAdMobController::Instance->ShowSplashAd();
}

} // namespace game
