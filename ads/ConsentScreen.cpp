/*
 * Both answers go through answer, which saves 1 or 0 before leaving by the same back that the back
 * key uses, so a stored 2 stays until a choice is made.
 */
#include "ads/ConsentScreen.h"

#include "ads/GoogleAdMobController.h"
#include "gameplay/SavedProgress.h"
#include "platform/sdk/ads/ads.h"
#include "platform/ui/ui.h"

namespace game {

void ConsentScreen::start() {
    const int stored = saved::read(saved::AdConsent);
    answerText->text = stored == 2   ? "You have not answered yet."
                       : stored == 1 ? "You allowed personalised ads."
                                     : "You declined personalised ads.";
}

void ConsentScreen::update() {
    if (lv::Input::backWentDown()) back();
}

void ConsentScreen::Agree() {
    answer(true);
}

void ConsentScreen::Decline() {
    answer(false);
}

void ConsentScreen::answer(bool consent) {
    saved::write(saved::AdConsent, consent ? 1 : 0);
    lv::sdk::ads::Mediation::setHasUserConsent(consent);
    back();
}

void ConsentScreen::back() {
    // With no live controller there is no remembered scene, so the way back is build index 1.
    const GoogleAdMobController* ads = GoogleAdMobController::Instance.get();
    lv::SceneManager::loadScene(ads ? ads->umpReturnScene : GoogleAdMobController::FirstGameScene);
}

} // namespace game
