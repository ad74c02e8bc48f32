/*
 * Keeps the level's money and carries out its ending. Cash payments add to both the wallet and
 * tempMoneyCount, and reaching the threshold schedules the win; Cutter schedules the loss through
 * RetryGame when the mower meets water. Both endings go through a delayed private method that
 * shows the panel and reports the result. start() loads moneyCount before showing it and publishes
 * Instance for other classes.
 */
#include "gameplay/GameManager.h"

#include <string>

#include "ads/GoogleAdMobController.h"
#include "analytics/Authentication.h"
#include "analytics/gameanalytics.h"
#include "gameplay/CameraFollow.h"
#include "gameplay/CanvasUiManager.h"
#include "gameplay/Cutter.h"
#include "gameplay/Joystick.h"
#include "gameplay/PlayerController.h"
#include "gameplay/RandomLevelGenerator.h"
#include "gameplay/SavedProgress.h"
#include "gameplay/Wallet.h"
#include "platform/math/math.h"
#include "platform/prefs/prefs.h"

namespace game {

namespace {
constexpr float UpgradeCameraDistance = 1.23f;
constexpr float UpgradeCameraHeight = 0.95f;
constexpr float NormalCameraDistance = 1.4f;
constexpr float NormalCameraHeight = 3.5f;

std::string landIndex() {
    return std::to_string(RandomLevelGenerator::instance->levelNumber);
}
} // namespace

void GameManager::start() {
    moneyCount = saved::read(saved::Money);
    showMoney();
    Instance = this;
    GoogleAdMobController::RegisterPayee(GoogleAdMobController::LevelRewardType, *this);
}

void GameManager::update() {
    // The erase question, while open, takes the back key first. In a level the pad's Start is Escape.
    const CanvasUiManager* ui = CanvasUiManager::Instance.get();
    const bool back = lv::Input::backHeld() || lv::Input::padButtonHeld(lv::PadButton::Start);
    if (back && !(ui && ui->holdsBackKey())) ExitPopUp();
}

void GameManager::showMoney() {
    wallet::show(moneyCount, *moneytext);
}

void GameManager::PayCash(int amount) {
    const lv::Prefs::Transaction payment;
    wallet::credit(moneyCount, *moneytext, amount);
    // Counts this level's pay alone: with 5000 already saved, the win still needs 1700 earned
    // here, and spending does not set it back.
    tempMoneyCount = lv::math::addSaturated(tempMoneyCount, amount);
    if (tempMoneyCount >= WinThreshold) WinGame();
}

void GameManager::PayReward(int amount) {
    wallet::credit(moneyCount, *moneytext, amount);
}

void GameManager::LessCash(int amount) {
    wallet::debit(moneyCount, *moneytext, amount);
}

void GameManager::OpenUpgradePanel() {
    UpgradePanel->setActive(true);
    mCameraFollow->distance = UpgradeCameraDistance;
    mCameraFollow->height = UpgradeCameraHeight;
}

// Returns to the fixed normal preset, not to the earlier values: a height of 4.0 set by a CameraUp
// contact becomes 3.5.
void GameManager::CloseUpgradePanel() {
    UpgradePanel->setActive(false);
    mCameraFollow->distance = NormalCameraDistance;
    mCameraFollow->height = NormalCameraHeight;
}

void GameManager::RetryGame() {
    invoke(&GameManager::InvokeRetryGame, LossDelay);
}

void GameManager::InvokeRetryGame() {
    // A win may arrive during the one-second wait. Water at 0 s and the threshold at 0.5 s show
    // the win panel at 0.7 s, so the loss due at 1.0 s stops here.
    if (retryPanel->activeSelf() || winPanel->activeSelf() || commingSoonPanel->activeSelf()) return;
    lv::Log::info("Failed");
    retryPanel->setActive(true);
    Cutter::Instance->vtost();
    Authentication::LogLevelFail("Grass " + landIndex(), 1, 1, true);
    gameanalytics::Instance->OnlevelFail(CanvasUiManager::Instance->currentLevelNo);
}

void GameManager::WinGame() {
    invoke(&GameManager::InvokeWinGame, WinDelay);
}

void GameManager::InvokeWinGame() {
    // The vehicle's controller is found even while the docking zone has it switched off.
    if (Joystick* joystick = lv::findObjectOfType<Joystick>(true)) lv::destroy(*joystick);
    winPanel->setActive(true);
    // The won level counts now, once, however the player leaves the panel.
    if (CanvasUiManager* ui = CanvasUiManager::Instance.get()) ui->CountWin();
    // Needed besides destroying the stick: PlayerController goes on with the last direction it
    // read, so the speed has to be zero to end the drive.
    lv::Ref<PlayerController>(lv::findObjectOfType<PlayerController>(true))->speed = 0;
    Authentication::LogLevelSuccess("Grass CompleteEvent " + landIndex(), 1, 1, true);
    gameanalytics::Instance->OnlevelComplete(CanvasUiManager::Instance->currentLevelNo);
}

void GameManager::ExitPopUp() {
    exitPopUp->setActive(true);
}

// Closes the pop-up; ExitPopUp, which differs only in one capital letter, opens it.
void GameManager::ExitPopup() {
    exitPopUp->setActive(false);
}

void GameManager::YesExitGame() {
    lv::Application::quit();
}

void GameManager::watchad() {
    // The same type under which start() registered this object as payee; it is set before the ad
    // is shown.
    GoogleAdMobController::rewardType = GoogleAdMobController::LevelRewardType;
    GoogleAdMobController::Instance->ShowRewardedAd();
}

} // namespace game
