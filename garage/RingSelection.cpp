/*
 * Runs the skin shop, where a clicked object's name gives the skin number and that number indexes
 * players, locks and pops alike. Clicks on a tile or a lock go through skinOf and an ownership
 * check before select shows the skin and stores the choice. One kind of lock is paid for from
 * Money, the other from Score, and the spl methods unlock without a charge. lockNum remembers the
 * last lock pressed for close, and moneyCount is the running count that ad rewards are added to.
 */
#include "garage/RingSelection.h"

#include "gameplay/Feedback.h"
#include "platform/tween/tween.h"

#include <string>

#include <fmt/format.h>

#include "ads/GoogleAdMobController.h"
#include "gameplay/SavedProgress.h"
#include "garage/SkinNumber.h"
#include "platform/prefs/prefs.h"

namespace game {

namespace {
constexpr const char* NoCoins = "No Coins";
constexpr int LevelBuildIndex = 1;
} // namespace

void RingSelection::awake() {
    Instance = *this;
    // Registers under the same reward type that increementMoney sets before it asks for an ad.
    GoogleAdMobController::RegisterPayee(GoogleAdMobController::ShopRewardType, *this);
    const int count = static_cast<int>(players.size());
    // A marker holds the skin's own number, so the one written for skin 0 is 0 and this loop
    // leaves that lock as the scene set it.
    for (int i = 0; i < count; ++i)
        if (saved::readPlayer(i) != 0) locks[static_cast<size_t>(i)]->setActive(false);
    // A stored selection that names no skin shows skin 0, one of a skin not owned shows that skin; both
    // are left as they are, with no unlock marker stored, until the player picks.
    const bool valid = garage::storedSelectionValid(count);
    const int selected = garage::storedSelection(count);
    // OnClickPlayer takes the skin from an object's name, so this object is renamed to act as the
    // button.
    mgameobject->name = std::to_string(selected);
    if (valid && owned(selected))
        OnClickPlayer(*mgameobject);
    else
        select(selected, false);
    UpdateCoins();
}

void RingSelection::start() {
    moneyCount = saved::read(saved::Money);
    moneytext->text = std::to_string(moneyCount);
    textfield->text = NoCoins;
    textfield->gameObject().setActive(false);
}

// Gives -1 for a name that is not a usable number, and callers must test for that before indexing.
// With 20 skins, "7" gives 7 and "20" gives -1.
int RingSelection::skinOf(const lv::GameObject& object, const char* operation) const {
    const int count = static_cast<int>(players.size());
    if (std::optional<int> n = garage::skinNumber(object.name, count)) return *n;
    lv::Log::warning(fmt::format("RingSelection.{}: \"{}\" is not a skin number (0 to {}), nothing changed",
                                 operation, object.name, count - 1));
    return -1;
}

void RingSelection::OnClickPlayer(lv::GameObject& mPlayerBtn) {
    const int n = skinOf(mPlayerBtn, "OnClickPlayer");
    if (n < 0) return;
    // Its lock covers a locked skin's tile; reached another way (a script), selecting gives nothing away.
    if (!owned(n)) {
        lv::Log::warning(fmt::format("RingSelection.OnClickPlayer: skin {} is locked, nothing changed", n));
        return;
    }
    select(n, true);
}

// Skin 0 needs a case of its own because its marker, being its number, reads the same as a locked
// one.
bool RingSelection::owned(int skin) const {
    return skin == 0 || saved::readPlayer(skin) != 0;
}

// Storing also writes the unlock marker, so a caller may pass true only for a skin that is owned
// or being paid for. With false, the skin and the border are shown but nothing is saved and no
// effects play. The skin must be a valid index into both locks and players.
void RingSelection::select(int skin, bool store) {
    const lv::Prefs::Transaction selection;
    playerNum = skin;
    lv::Log::info(fmt::format("playerBtns  {}", playerNum));
    mBorder->transform().setPosition(locks[static_cast<size_t>(playerNum)]->transform().position());
    for (size_t i = 0; i < players.size(); ++i) {
        const bool chosen = static_cast<int>(i) == playerNum;
        players[i]->setActive(chosen);
        if (chosen && store) saved::write(saved::SelectedPlayer, playerNum);
    }
    if (store) saved::writePlayer(playerNum, playerNum);
    if (store) selected();
}

void RingSelection::selected() {
    feedback::pop(players[static_cast<size_t>(playerNum)]->transform());
    feedback::pop(mBorder->transform());
    audioManager->playOneShot({"skin_select", 0.3f});
}

void RingSelection::bought() {
    // The sparks are optional and skipped when unset, while the audio manager has to be there.
    if (lv::ParticleSystem* sparks = boughtSparks.get()) sparks->play();
    audioManager->playOneShot({"skin_bought", 0.55f});
}

void RingSelection::OnClickLock(lv::GameObject& lockNumber) {
    const int n = skinOf(lockNumber, "OnClickLock");
    if (n < 0) return;
    lockNum = n;
    // Ownership is tested before the price, so a second press on the same lock cannot charge
    // again.
    if (owned(n)) {
        lv::Log::warning(
            fmt::format("RingSelection.OnClickLock: skin {} is owned already, nothing charged", n));
        return;
    }
    // The stored balance decides, not moneyCount, and a balance equal to the price is enough.
    if (saved::read(saved::Money) < MoneyPrice) {
        refuse();
        click();
        return;
    }
    const lv::Prefs::Transaction purchase; // the skin, its selection and the money land together
    select(lockNum, true);
    mBorder->transform().setPosition(lockNumber.transform().position());
    saved::writePlayer(lockNum, lockNum);
    locks[static_cast<size_t>(lockNum)]->setActive(false);
    // The balance test above keeps this from going below zero. Updating moneyCount as well matters
    // because PayReward builds on it.
    moneyCount = saved::read(saved::Money) - MoneyPrice;
    saved::write(saved::Money, moneyCount);
    click();
    bought();
    UpdateCoins();
}

void RingSelection::OnClickLock1(lv::GameObject& lockNumber) {
    const int n = skinOf(lockNumber, "OnClickLock1");
    if (n < 0) return;
    // Set before the checks, so that close acts on the lock pressed last, whether or not the
    // purchase went through.
    popNum = lockNum = n;
    if (owned(n)) {
        lv::Log::warning(
            fmt::format("RingSelection.OnClickLock1: skin {} is owned already, nothing charged", n));
        return;
    }
    // Enough Score buys the skin and closes its pop, while too little opens the pop and shows the
    // refusal.
    if (saved::read(saved::Score) >= ScorePrice) {
        const lv::Prefs::Transaction purchase;
        select(lockNum, true);
        saved::writePlayer(lockNum, lockNum);
        locks[static_cast<size_t>(lockNum)]->setActive(false);
        pops[static_cast<size_t>(lockNum)]->setActive(false);
        saved::write(saved::Score, saved::read(saved::Score) - ScorePrice);
        bought();
    } else {
        pops[static_cast<size_t>(lockNum)]->setActive(true);
        refuse();
    }
    click();
}

// The notice stays up until the delayed HideText takes it down after NoticeTime.
void RingSelection::refuse() {
    lv::Log::info("No coins");
    textfield->gameObject().setActive(true);
    invoke(&RingSelection::HideText, NoticeTime);
    lv::Tweens::shake(textfield->transform(), feedback::ShakeAmplitude, feedback::ShakeTime);
    audioManager->playOneShot({"refused", 0.22f});
}

// Unlocks without selecting the skin or touching either currency. The number must not be 0, since
// a marker of 0 reads as locked.
void RingSelection::freeUnlock(int skin) {
    locks[static_cast<size_t>(skin)]->setActive(false);
    saved::writePlayer(skin, skin);
    pops[static_cast<size_t>(skin)]->setActive(false);
}

// The six methods from here to spl18 cover FirstFreeSkin to FirstFreeSkin + 5, so locks and pops
// each need at least FirstFreeSkin + 6 entries.
void RingSelection::spl13() {
    freeUnlock(FirstFreeSkin);
}
void RingSelection::spl14() {
    freeUnlock(FirstFreeSkin + 1);
}
void RingSelection::spl15() {
    freeUnlock(FirstFreeSkin + 2);
}
void RingSelection::spl16() {
    freeUnlock(FirstFreeSkin + 3);
}
void RingSelection::spl17() {
    freeUnlock(FirstFreeSkin + 4);
}
void RingSelection::spl18() {
    freeUnlock(FirstFreeSkin + 5);
}

void RingSelection::close() {
    pops[static_cast<size_t>(lockNum)]->setActive(false);
    click();
}

void RingSelection::buy() {
    textfield->gameObject().setActive(true);
    invoke(&RingSelection::HideText, NoticeTime);
    lv::Tweens::shake(textfield->transform(), feedback::ShakeAmplitude, feedback::ShakeTime);
    audioManager->playOneShot({"refused", 0.22f});
    click();
}

void RingSelection::HideText() {
    textfield->gameObject().setActive(false);
}

void RingSelection::HideText1() {
    textfield->gameObject().setActive(false);
}

// Shows the stored balance rather than moneyCount, and does not notify the wallet's listeners.
void RingSelection::UpdateCoins() {
    moneytext->text = std::to_string(saved::read(saved::Money));
}

// The credit saves moneyCount plus the amount over the stored Money, so moneyCount must match the
// store beforehand. start and OnClickLock keep the two equal; any new code that spends Money here
// has to do the same.
void RingSelection::PayReward(int amount) {
    wallet::credit(moneyCount, *moneytext, amount);
    UpdateCoins();
}

void RingSelection::increementMoney() {
    // The type is set first, so it is already in place when the ad is requested.
    GoogleAdMobController::rewardType = GoogleAdMobController::ShopRewardType;
    GoogleAdMobController::Instance->ShowRewardedAd();
}

void RingSelection::PlayGame() {
    // Passing the scene count lets a stored index beyond the build fall back to build index 1.
    lv::SceneManager::loadScene(saved::playButtonSceneIndex(lv::SceneManager::sceneCount()));
    click();
}

void RingSelection::back() {
    lv::SceneManager::loadScene(LevelBuildIndex);
    click();
}

void RingSelection::NextLeve() {
    saved::write(saved::Coins, saved::read(saved::Coins) + rewaredIndex);
    // Loads the current scene again, so the shop is set up afresh from what is stored.
    lv::SceneManager::loadScene(lv::SceneManager::activeScene().buildIndex);
    click();
}

void RingSelection::remove() {
    click();
}

void RingSelection::buttion() {
    click();
}

void RingSelection::click() {
    feedback::actionClick(*audioManager, bsound);
}

} // namespace game
