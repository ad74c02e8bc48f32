#include "gameplay/CanvasUiManager.h"

#include <string>

#include "analytics/gameanalytics.h"
#include "gameplay/SavedProgress.h"
#include "platform/math/math.h"

void CanvasUiManager::awake() {
    // Read once, so a bad stored value gives one warning.
    const int levelNo = lv::saved::read(lv::saved::LevelNo);
    thisLevelNo->text = LevelPrefix + std::to_string(levelNo);
    currentLevelNo = levelNo;
    Instance = *this;
    gameanalytics::Instance->OnlevelStart();
}

void CanvasUiManager::update() {
    if (lv::Input::keyWentDown(lv::Key::P)) lv::saved::eraseAll();
    if (lv::Input::keyWentDown(lv::Key::R)) Reload();
}

void CanvasUiManager::Reload() {
    lv::SceneManager::loadScene(lv::SceneManager::activeScene().buildIndex);
}

void CanvasUiManager::Next() {
    lv::saved::write(lv::saved::LevelNo, lv::math::addSaturated(currentLevelNo, 1));
    Reload();
}

void CanvasUiManager::selection() {
    lv::SceneManager::loadScene(SkinShopBuildIndex);
    gameanalytics::Instance->SkinPage();
}
