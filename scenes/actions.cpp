/*
 * Ties text names of the form "Class.method" to the game's member functions through
 * lv::Actions::define. All of it happens in one call to registerActions(), which stores names and
 * pointers and runs none of the methods. The compiler checks the pointer but not the text beside
 * it, so a renamed method breaks the build while a mistyped name does not. Taking a member's
 * address needs the full class, which is why each class's header is included above.
 */
#include "scenes/actions.h"

#include "ads/ConsentScreen.h"
#include "ads/GoogleAdMobController.h"
#include "analytics/Authentication.h"
#include "analytics/gameanalytics.h"
#include "frontend/TextUpdater.h"
#include "frontend/Timer.h"
#include "frontend/one.h"
#include "frontend/progres.h"
#include "frontend/start.h"
#include "gameplay/CanvasUiManager.h"
#include "gameplay/Cutter.h"
#include "gameplay/GameManager.h"
#include "gameplay/GrassBox.h"
#include "gameplay/PlayerController.h"
#include "gameplay/SellPoint.h"
#include "gameplay/UpdateTrans.h"
#include "garage/RingSelection.h"
#include "garage/UpgradeManager.h"
#include "platform/core/actions.h"

namespace game::scenes {

// The pointers carry no object, so an instance is needed only when an action is run, not here. To
// add an action, include its class's header and define it under a name not yet in the list.
void registerActions() {
    using lv::Actions::define;

    // The class prefix is part of the name and keeps like-named methods apart, as with
    // Cutter.IncreaseCapacity and UpgradeManager.Capacity further down.
    define("CanvasUiManager.Reload", &CanvasUiManager::Reload);
    define("CanvasUiManager.Next", &CanvasUiManager::Next);
    define("CanvasUiManager.selection", &CanvasUiManager::selection);

    define("GameManager.watchad", &GameManager::watchad);
    // This name and the next differ only in the case of one letter and lead to two separate
    // methods, so neither is a duplicate to be merged.
    define("GameManager.ExitPopUp", &GameManager::ExitPopUp);
    define("GameManager.ExitPopup", &GameManager::ExitPopup);
    define("GameManager.YesExitGame", &GameManager::YesExitGame);
    define("GameManager.OpenUpgradePanel", &GameManager::OpenUpgradePanel);
    define("GameManager.CloseUpgradePanel", &GameManager::CloseUpgradePanel);
    define("GameManager.RetryGame", &GameManager::RetryGame);
    define("GameManager.PayCash", &GameManager::PayCash);
    define("GameManager.LessCash", &GameManager::LessCash);

    // The text repeats the method's spelling exactly, here and in names such as NextLeve and
    // buttion. Respelling the text alone would change the name the action is defined under while
    // the code still compiled.
    define("Cutter.vtost", &Cutter::vtost);
    define("Cutter.IncreaseCapacity", &Cutter::IncreaseCapacity);
    define("Cutter.IncreaseBladeLength", &Cutter::IncreaseBladeLength);
    define("Cutter.IncreaseBladeSpeed", &Cutter::IncreaseBladeSpeed);

    define("PlayerController.spee", &PlayerController::spee);
    define("PlayerController.playerdr", &PlayerController::playerdr);

    define("GrassBox.Sell", &GrassBox::Sell);
    define("SellPoint.sellamount", &SellPoint::sellamount);
    define("UpdateTrans.movefront", &UpdateTrans::movefront);
    define("UpdateTrans.reback", &UpdateTrans::reback);

    // These lead to UpgradeManager's own methods, not to the Cutter methods with similar names;
    // each pair is two independent actions.
    define("UpgradeManager.Capacity", &UpgradeManager::Capacity);
    define("UpgradeManager.BladeLength", &UpgradeManager::BladeLength);
    define("UpgradeManager.BladeSpeed", &UpgradeManager::BladeSpeed);
    define("UpgradeManager.CheckButtonsActive", &UpgradeManager::CheckButtonsActive);
    define("UpgradeManager.active", &UpgradeManager::active);

    define("RingSelection.OnClickPlayer", &RingSelection::OnClickPlayer);
    // The numbered names, here and in HideText1, belong to methods of their own. The digit is not
    // an argument passed to a shared method.
    define("RingSelection.OnClickLock", &RingSelection::OnClickLock);
    define("RingSelection.OnClickLock1", &RingSelection::OnClickLock1);
    // spl13 to spl18 are six separate methods, each with its own entry; another number would need
    // both a method and a line here.
    define("RingSelection.spl13", &RingSelection::spl13);
    define("RingSelection.spl14", &RingSelection::spl14);
    define("RingSelection.spl15", &RingSelection::spl15);
    define("RingSelection.spl16", &RingSelection::spl16);
    define("RingSelection.spl17", &RingSelection::spl17);
    define("RingSelection.spl18", &RingSelection::spl18);
    define("RingSelection.close", &RingSelection::close);
    define("RingSelection.buy", &RingSelection::buy);
    define("RingSelection.HideText", &RingSelection::HideText);
    define("RingSelection.HideText1", &RingSelection::HideText1);
    define("RingSelection.UpdateCoins", &RingSelection::UpdateCoins);
    define("RingSelection.increementMoney", &RingSelection::increementMoney);
    define("RingSelection.PlayGame", &RingSelection::PlayGame);
    define("RingSelection.back", &RingSelection::back);
    define("RingSelection.NextLeve", &RingSelection::NextLeve);
    define("RingSelection.remove", &RingSelection::remove);
    define("RingSelection.buttion", &RingSelection::buttion);

    using Ads = GoogleAdMobController;
    // The alias shortens only the C++ side. The text keeps the full class name, since a string
    // does not follow an alias.
    define("GoogleAdMobController.OpenAdInspector", &Ads::OpenAdInspector);
    define("GoogleAdMobController.LoadUmpScene", &Ads::LoadUmpScene);
    define("GoogleAdMobController.DestroyBannerAd", &Ads::DestroyBannerAd);
    define("GoogleAdMobController.Adinter", &Ads::Adinter);
    define("GoogleAdMobController.DestroyInterstitialAd", &Ads::DestroyInterstitialAd);
    define("GoogleAdMobController.DestroySplashAd", &Ads::DestroySplashAd);
    // Loading and showing are separate actions, and defining them in this order does not make one
    // run before the other.
    define("GoogleAdMobController.RequestAndLoadRewardedInterstitialAd",
           &Ads::RequestAndLoadRewardedInterstitialAd);
    define("GoogleAdMobController.ShowRewardedInterstitialAd", &Ads::ShowRewardedInterstitialAd);
    define("GoogleAdMobController.ShowRewardedAd", &Ads::ShowRewardedAd);
    define("GoogleAdMobController.ShowInterstitialAd", &Ads::ShowInterstitialAd);

    define("start.starting", &start::starting);
    define("start.flashad", &start::flashad);
    define("start.loadingtitl", &start::loadingtitl);

    define("ConsentScreen.Agree", &ConsentScreen::Agree);
    define("ConsentScreen.Decline", &ConsentScreen::Decline);

    define("Authentication.setPro", &Authentication::setPro);
    // The Firebase and Analytics prefixes are part of the method names, so FirebaseLevelUp and
    // AnalyticsLevelUp stay two actions.
    define("Authentication.FirebaseRetry", &Authentication::FirebaseRetry);
    define("Authentication.FirebaseLevelUp", &Authentication::FirebaseLevelUp);
    define("Authentication.AnalyticsScore", &Authentication::AnalyticsScore);
    define("Authentication.AnalyticsGroupJoin", &Authentication::AnalyticsGroupJoin);
    define("Authentication.AnalyticsLevelUp", &Authentication::AnalyticsLevelUp);
    define("Authentication.Network", &Authentication::Network);
    define("Authentication.AnalyticsProgress", &Authentication::AnalyticsProgress);
    define("Authentication.OnSelectLevel", &Authentication::OnSelectLevel);
    define("Authentication.OnLevelFailed", &Authentication::OnLevelFailed);
    define("Authentication.OnLevelComplete", &Authentication::OnLevelComplete);

    define("gameanalytics.ShopPage", &gameanalytics::ShopPage);
    define("gameanalytics.RatePage", &gameanalytics::RatePage);
    define("gameanalytics.GiftPage", &gameanalytics::GiftPage);
    define("gameanalytics.SpecharPage", &gameanalytics::SpecharPage);
    define("gameanalytics.SplashPage", &gameanalytics::SplashPage);
    define("gameanalytics.SkinPage", &gameanalytics::SkinPage);

    define("Timer.smalltimereset", &Timer::smalltimereset);
    define("one.gate", &one::gate);
    define("TextUpdater.SetText", &TextUpdater::SetText);
    // The cast names the exact signature, a single float and no result, so the SetProgress that
    // matches it is the one defined. If the parameter type changes, the cast must change with it
    // or the line no longer compiles.
    define("progres.SetProgress", static_cast<void (progres::*)(float)>(&progres::SetProgress));
}

} // namespace game::scenes
