/*
 * Reads the level number once in awake and works from that copy for the text, the analytics call
 * and the saved next number. Reloading the active scene is how the level restarts, advances and
 * starts over after an erase. The update step also tracks whether a back press belongs to the
 * erase panel.
 */
#include "gameplay/CanvasUiManager.h"

#include <string>

#include <fmt/format.h>

#include "analytics/gameanalytics.h"
#include "gameplay/SavedProgress.h"
#include "platform/math/math.h"

namespace game {

void CanvasUiManager::awake() {
    // Read once, so a bad stored value gives one warning.
    const int levelNo = saved::read(saved::LevelNo);
    thisLevelNo->text = fmt::format("{}{}", LevelPrefix, levelNo);
    currentLevelNo = levelNo;
    Instance = *this;
    gameanalytics::Instance->OnlevelStart(currentLevelNo);
}

void CanvasUiManager::update() {
    // The back key: Escape, the pad's B, and in a level its Start.
    using lv::PadButton;
    const bool backHeld = lv::Input::backHeld() || lv::Input::padButtonHeld(PadButton::Start);
    const bool backDown = lv::Input::backWentDown() || lv::Input::padButtonWentDown(PadButton::Start);
    // Cleared before the press is handled, so the flag set below lasts until a later frame finds
    // the key up.
    if (!backHeld) backKeyHeld_ = false;
    if (lv::Input::keyWentDown(lv::Key::P)) AskErase();
    if (backDown && erasePanel->activeSelf()) {
        CancelErase();
        backKeyHeld_ = true;
    }
    if (lv::Input::keyWentDown(lv::Key::R)) Reload();
}

void CanvasUiManager::Reload() {
    lv::SceneManager::loadScene(lv::SceneManager::activeScene().buildIndex);
}

void CanvasUiManager::Next() {
    CountWin(); // a win already counted adds nothing more
    Reload();
}

void CanvasUiManager::CountWin() {
    if (winCounted_) return;
    winCounted_ = true;
    // Saturating, so the largest int stays put instead of overflowing.
    saved::write(saved::LevelNo, lv::math::addSaturated(currentLevelNo, 1));
}

void CanvasUiManager::selection() {
    lv::SceneManager::loadScene(SkinShopBuildIndex);
    gameanalytics::Instance->SkinPage();
}

void CanvasUiManager::AskErase() {
    erasePanel->setActive(true);
}

void CanvasUiManager::Erase() {
    saved::eraseAll();
    erasePanel->setActive(false);
    Reload();
}

void CanvasUiManager::CancelErase() {
    erasePanel->setActive(false);
}

bool CanvasUiManager::holdsBackKey() const {
    // The flag covers the time just after closing, when the panel is already inactive but the same
    // press is still held.
    return backKeyHeld_ || (erasePanel && erasePanel->activeSelf());
}

} // namespace game
