/*
 * Refreshes the labels each frame from GameManager and Cutter through their static Instance,
 * skipping whatever is not set. The hint is decided once at start, and after movement hides it
 * nothing here shows it again.
 */
#include "gameplay/HudStatus.h"

#include <string>

#include <fmt/format.h>

#include "gameplay/CanvasUiManager.h"
#include "gameplay/Cutter.h"
#include "gameplay/GameManager.h"

namespace game {

namespace {

lv::Vec2 groundPoint(const lv::Transform& t) {
    return {t.position().x, t.position().z};
}

} // namespace

void HudStatus::start() {
    const CanvasUiManager* ui = CanvasUiManager::Instance.get();
    const bool firstRun = ui && ui->currentLevelNo == FirstLevel;
    if (hint) hint->setActive(firstRun);
    if (truck) startPoint_ = groundPoint(*truck);
    // Fills the labels at once. startPoint_ must be taken first, or the distance would be measured
    // from (0, 0) and could hide the hint.
    update();
}

void HudStatus::update() {
    if (hint && hint->activeSelf() && truck &&
        glm::distance(groundPoint(*truck), startPoint_) > MovedDistance)
        hint->setActive(false);
    if (const GameManager* game = GameManager::Instance.get(); game && earnings)
        show(*earnings, game->tempMoneyCount, GameManager::WinThreshold);
    if (const Cutter* cutter = Cutter::Instance.get(); cutter && load)
        show(*load, cutter->grassBoxCount, cutter->capacityVal);
}

void HudStatus::show(lv::Text& label, int value, int of) {
    std::string words = fmt::format("{} / {}", value, of);
    // Assigns only when the words differ, so an unchanged label is not rewritten every frame.
    if (label.text != words) label.text = std::move(words);
}

} // namespace game
