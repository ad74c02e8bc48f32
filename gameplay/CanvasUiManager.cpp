#include "gameplay/CanvasUiManager.h"

#include <string>

#include "analytics/gameanalytics.h"
#include "gameplay/SavedProgress.h"

void CanvasUiManager::awake() {
    thisLevelNo->text = LevelPrefix + std::to_string(lv::saved::read(lv::saved::LevelNo));
    currentLevelNo = lv::saved::read(lv::saved::LevelNo);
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
    lv::saved::write(lv::saved::LevelNo, currentLevelNo + 1);
    Reload();
}

void CanvasUiManager::selection() {
    lv::SceneManager::loadScene(SkinShopBuildIndex);
    gameanalytics::Instance->SkinPage();
}
