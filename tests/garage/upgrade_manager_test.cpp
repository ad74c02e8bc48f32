/*
 * Drives the upgrade sheet of a booted level and holds its three upgrades to the same rules. A
 * purchase takes the price from the wallet, raises a mower value by one step, moves the slider by
 * one, raises the price and stores the result; after ten the upgrade is full and refuses more. A
 * table of member pointers lets the same loops run over the three upgrades. The buttons follow the
 * wallet while the sheet is open, and a reopened sheet is filled from the stored progress.
 */
#include "ads/GoogleAdMobController.h"
#include "garage/UpgradeManager.h"

#include <string>

#include <gtest/gtest.h>

#include "gameplay/Cutter.h"
#include "gameplay/GameManager.h"
#include "gameplay/SavedProgress.h"
#include "gameplay/Wallet.h"
#include "platform/audio/audio_source.h"
#include "platform/fx/fx.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/small_field.h"

using namespace game;

namespace {

namespace saved = game::saved;

// The level with its upgrade panel open, as when the mower stands on the upgrade point.
struct Level : lvtest::SceneFixture {
    explicit Level(void (*prepare)(lv::PrefsStore&) = [](lv::PrefsStore&) {}) : SceneFixture(prepare) {
        boot(lvtest::smallField(8, 6));
        open();
    }
    GameManager& game() const { return *GameManager::Instance; }
    UpgradeManager& panel() const { return *UpgradeManager::Instance; }
    Cutter& mower() const { return *Cutter::Instance; }
    void open() {
        game().OpenUpgradePanel();
        frames(1);
    }
    void close() {
        game().CloseUpgradePanel();
        frames(1);
    }
    // Sets the balance directly instead of through PayCash or LessCash, so it refreshes the
    // buttons itself.
    void setWallet(int money) {
        game().moneyCount = money;
        panel().CheckButtonsActive();
    }
};

// One upgrade's controls and keys, as the scene names them.
struct Row {
    const char* name;
    // These point to members, not to objects, so they can be applied to whichever panel is
    // current, even after a reload has replaced it.
    void (UpgradeManager::*buy)();
    lv::Ref<lv::Button> UpgradeManager::*button;
    lv::Ref<lv::Text> UpgradeManager::*price;
    lv::Ref<lv::Slider> UpgradeManager::*slider;
    lv::Ref<lv::GameObject> UpgradeManager::*full;
    saved::PriceKey priceKey;
    saved::FloatKey progressKey;
    saved::FlagKey fullKey;
    // Reads the number this upgrade raises on the mower, as a float so that the rows can be
    // compared alike.
    float (*mowerValue)(const Cutter&);
};
// The entries are positional and must follow the field order of Row. Blade length is read from the
// blade's x scale, the other two from fields of the mower.
const Row rows[] = {
    {"Capacity", &UpgradeManager::Capacity, &UpgradeManager::capacityBtn, &UpgradeManager::capacityBuyValText,
     &UpgradeManager::capacitySlider, &UpgradeManager::capacityFullText, saved::CapacityBuyVal,
     saved::CapacitySliderVal, saved::CapacityFull,
     [](const Cutter& c) { return static_cast<float>(c.capacityVal); }},
    {"BladeLength", &UpgradeManager::BladeLength, &UpgradeManager::bladeLengthBtn,
     &UpgradeManager::bladeLengthBuyValText, &UpgradeManager::bladeLengthSlider,
     &UpgradeManager::bladeLengthFullText, saved::BladeLengthBuyVal, saved::BladeLengthSliderVal,
     saved::BladeLengthFull, [](const Cutter& c) { return c.blade->localScale().x; }},
    {"BladeSpeed", &UpgradeManager::BladeSpeed, &UpgradeManager::bladeSpeedBtn,
     &UpgradeManager::bladeSpeedBuyValText, &UpgradeManager::bladeSpeedSlider,
     &UpgradeManager::bladeSpeedFullText, saved::BladeSpeedBuyVal, saved::BladeSpeedSliderVal,
     saved::BladeSpeedFull, [](const Cutter& c) { return c.speed; }},
};

// Picks the step by the name of the price key. Whatever is neither capacity nor blade length
// counts as blade speed, so a fourth row would need its own branch.
float stepOf(const Row& r, const UpgradeManager& m) {
    if (r.priceKey.name == saved::CapacityBuyVal.name) return static_cast<float>(m.increaseCapacityVal);
    if (r.priceKey.name == saved::BladeLengthBuyVal.name) return m.increasebladeLengthVal;
    return static_cast<float>(m.increasebladeSpeedVal);
}

TEST(UpgradePanel, FreshProgressShowsTheStepAsEveryPriceAndNothingFull) {
    Level l;
    const UpgradeManager& m = l.panel();
    EXPECT_GT(m.moneyIncreaseVal, 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ((m.*r.price)->text, std::to_string(m.moneyIncreaseVal));
        EXPECT_EQ((m.*r.slider)->value(), 0);
        EXPECT_EQ((m.*r.slider)->maxValue(), 10);
        EXPECT_FALSE((m.*r.full)->activeSelf());
        EXPECT_FALSE((m.*r.button)->interactable) << "an empty wallet buys nothing";
    }
}

TEST(UpgradePanel, AWalletEqualToThePriceBuysAndOneLessDoesNot) {
    Level l;
    // On fresh progress each first price is one step, and the loop buys nothing, so one number
    // serves the three rows.
    const int step = l.panel().moneyIncreaseVal;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        l.setWallet(step - 1);
        EXPECT_FALSE((l.panel().*r.button)->interactable);
        l.setWallet(step);
        EXPECT_TRUE((l.panel().*r.button)->interactable);
    }
}

// The open sheet follows the wallet: coins of a sale that arrive while it is open make a covered
// price buyable at once, and money spent elsewhere greys it again.
TEST(UpgradePanel, TheOpenSheetsButtonsFollowTheWallet) {
    Level l;
    const int step = l.panel().moneyIncreaseVal;
    for (const Row& r : rows)
        ASSERT_FALSE((l.panel().*r.button)->interactable);
    // No refresh is called by hand: the wallet goes from 0 to step - 1, to step and back to step -
    // 1, and the buttons have to follow through its listeners.
    l.game().PayCash(step - 1);
    for (const Row& r : rows)
        EXPECT_FALSE((l.panel().*r.button)->interactable) << r.name;
    l.game().PayCash(1);
    for (const Row& r : rows)
        EXPECT_TRUE((l.panel().*r.button)->interactable) << r.name << ": wallet = price, no refresh";
    l.game().LessCash(1);
    for (const Row& r : rows)
        EXPECT_FALSE((l.panel().*r.button)->interactable) << r.name;
}

// Only an open sheet listens to the wallet: closing it leaves the wallet's listeners and keeps its
// buttons as they were (the next opening reloads them), and a sheet destroyed while open leaves too.
TEST(UpgradePanel, AClosedOrDestroyedSheetNoLongerListensToTheWallet) {
    Level l;
    const int step = l.panel().moneyIncreaseVal;
    // Others may listen to the wallet too, so the later checks compare with this count and not
    // with 1.
    const size_t open = wallet::changed().size();
    ASSERT_GE(open, 1u);
    l.close();
    EXPECT_EQ(wallet::changed().size(), open - 1);
    l.game().PayCash(step);
    for (const Row& r : rows)
        EXPECT_FALSE((l.panel().*r.button)->interactable) << r.name << ": a closed sheet is not refreshed";
    l.open();
    EXPECT_EQ(wallet::changed().size(), open);
    for (const Row& r : rows)
        EXPECT_TRUE((l.panel().*r.button)->interactable) << r.name << ": reloaded as it opens";

    // From here on panel() has no object to return, so the rest goes through game(). The frame
    // lets the destruction finish before the listeners are counted.
    lv::destroy(l.panel().gameObject());
    l.frames(1);
    ASSERT_EQ(UpgradeManager::Instance.get(), nullptr);
    EXPECT_EQ(wallet::changed().size(), open - 1);
    l.log.clear();
    // A listener left behind by the destroyed sheet would be called by these two changes.
    l.game().PayCash(1);
    l.game().LessCash(1);
    EXPECT_EQ(l.log.count(lv::LogLevel::Error), 0);
}

TEST(UpgradePanel, TheFirstPurchaseFromFreshProgressPaysAppliesAndStores) {
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new level for each row keeps the wallet and mower changed by one upgrade out of the
        // next.
        Level l;
        UpgradeManager& m = l.panel();
        const int step = m.moneyIncreaseVal;
        const float before = r.mowerValue(l.mower());
        const int particles = m.upgradeParticle->playCount();
        const int sounds = m.audioManager->playCount();
        // The price is one step, so 5 remain. The next price, 2 * step, is out of reach, and the
        // button must end up grey.
        l.setWallet(step + 5);
        ASSERT_TRUE((m.*r.button)->click());
        EXPECT_EQ(l.game().moneyCount, 5);
        EXPECT_EQ(saved::read(saved::Money), 5);
        EXPECT_EQ(saved::read(r.priceKey, -1), 2 * step);
        EXPECT_EQ(saved::read(r.progressKey), 1);
        EXPECT_EQ((m.*r.price)->text, std::to_string(2 * step));
        EXPECT_EQ((m.*r.slider)->value(), 1);
        EXPECT_NEAR(r.mowerValue(l.mower()), before + stepOf(r, m), 1e-5f);
        EXPECT_FALSE(saved::isSet(r.fullKey));
        EXPECT_EQ(m.upgradeParticle->playCount(), particles + 1);
        EXPECT_EQ(m.audioManager->playCount(), sounds + 1);
        EXPECT_FALSE((m.*r.button)->interactable) << "5 left";
    }
}

TEST(UpgradePanel, TheTenthPurchaseMarksItFullAndNoMoneyBuysAnEleventh) {
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Level l;
        UpgradeManager& m = l.panel();
        const int step = m.moneyIncreaseVal;
        // Purchase n costs n steps, so ten cost 1 + 2 + ... + 10 = 55 steps and 45 remain. That
        // still covers the next price of 11 steps, so a refusal after the tenth comes from the
        // upgrade being full and not from the wallet.
        l.setWallet(100 * step);
        for (int i = 1; i <= 10; ++i) {
            // Checked before the click, so on the last pass nine purchases are done and the mark
            // must still be off.
            EXPECT_FALSE((m.*r.full)->activeSelf()) << "before purchase " << i;
            ASSERT_TRUE((m.*r.button)->click()) << "purchase " << i;
        }
        EXPECT_TRUE((m.*r.full)->activeSelf());
        EXPECT_TRUE(saved::isSet(r.fullKey));
        EXPECT_EQ(lv::Prefs::getString(r.fullKey.name, ""), "True");
        EXPECT_EQ(saved::read(r.priceKey, -1), 11 * step);
        EXPECT_EQ(saved::read(r.progressKey), 10);
        EXPECT_EQ(l.game().moneyCount, 100 * step - 55 * step);
        EXPECT_FALSE((m.*r.button)->interactable) << "full, with money to spare";

        // Reached without the button (a script), the eleventh refuses and charges nothing.
        const float value = r.mowerValue(l.mower());
        l.log.clear();
        (m.*r.buy)();
        EXPECT_TRUE(l.log.contains("nothing bought", lv::LogLevel::Warning));
        EXPECT_EQ(l.game().moneyCount, 45 * step);
        EXPECT_EQ(saved::read(r.progressKey), 10);
        EXPECT_EQ(r.mowerValue(l.mower()), value);
    }
}

TEST(UpgradePanel, APurchaseWithoutTheButtonRefusesAShortWalletAndTakesAnEqualOne) {
    Level l;
    UpgradeManager& m = l.panel();
    l.setWallet(m.moneyIncreaseVal - 1);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        l.log.clear();
        (m.*r.buy)();
        EXPECT_TRUE(l.log.contains("nothing bought", lv::LogLevel::Warning));
        EXPECT_EQ(l.game().moneyCount, m.moneyIncreaseVal - 1);
        // A refused purchase must not store a price, so the key stays absent and the default of
        // one step still applies.
        EXPECT_FALSE(lv::Prefs::hasKey(r.priceKey.name));
        EXPECT_EQ((m.*r.slider)->value(), 0);
    }
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The purchase empties the wallet, so each row needs it filled again.
        l.setWallet(m.moneyIncreaseVal);
        l.log.clear();
        (m.*r.buy)();
        EXPECT_FALSE(l.log.contains("nothing bought", lv::LogLevel::Warning));
        EXPECT_EQ(l.game().moneyCount, 0) << "a wallet equal to the price pays it";
        EXPECT_EQ(saved::read(r.priceKey, -1), 2 * m.moneyIncreaseVal);
        EXPECT_EQ((m.*r.slider)->value(), 1);
    }
}

TEST(UpgradePanel, ReopeningAfterAReloadShowsWhatWasStoredAndAfterErasingTheDefaults) {
    Level l;
    const int step = l.panel().moneyIncreaseVal;
    l.setWallet(100 * step);
    // These calls bypass the buttons. Ten capacity purchases take 55 steps and one of blade speed
    // takes 1, which leaves 44 of 100, enough for the next blade speed at 2 steps.
    for (int i = 0; i < 10; ++i)
        l.panel().Capacity();
    l.panel().BladeSpeed();
    l.close();

    l.engine.loadScene(1); // the level again: a later level, the same stored progress
    l.frames(2);
    l.open();
    // Fetched after the load, because the earlier panel belonged to the scene that was replaced.
    const UpgradeManager& m = l.panel();
    EXPECT_TRUE(m.capacityFullText->activeSelf());
    EXPECT_EQ(m.capacitySlider->value(), 10);
    EXPECT_EQ(m.capacityBuyValText->text, std::to_string(11 * step));
    EXPECT_FALSE(m.capacityBtn->interactable);
    EXPECT_EQ(m.bladeSpeedSlider->value(), 1);
    EXPECT_EQ(m.bladeSpeedBuyValText->text, std::to_string(2 * step));
    EXPECT_TRUE(m.bladeSpeedBtn->interactable) << "the stored wallet pays for it";
    EXPECT_EQ(m.bladeLengthSlider->value(), 0);
    EXPECT_FALSE(m.bladeLengthFullText->activeSelf());

    l.close();
    // The scene is loaded again after erasing, so the values below come from the defaults and not
    // from the earlier sheet.
    saved::eraseAll();
    l.engine.loadScene(1);
    l.frames(2);
    l.open();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ((l.panel().*r.price)->text, std::to_string(step));
        EXPECT_EQ((l.panel().*r.slider)->value(), 0);
        EXPECT_FALSE((l.panel().*r.full)->activeSelf());
    }
}

TEST(UpgradePanel, TheSheetLeavesTheHudAndTheUpperScreenClear) {
    Level l;
    const lv::GameObject& sheet = l.panel().gameObject();
    const lv::RectTransform& rect = *sheet.getComponent<lv::RectTransform>();
    // The top edge is the sheet's y plus half its height: at y 300 and height 500 it is 550, which
    // passes on a screen 1200 high, where the limit is 600.
    const float top = sheet.transform().position().y + rect.sizeDelta.y / 2;
    EXPECT_LE(top, 0.5f * static_cast<float>(l.engine.screenHeight()));
    EXPECT_EQ(rect.sizeDelta.x, static_cast<float>(l.engine.screenWidth()));
}

TEST(UpgradePanel, TheAdControlAsksTheAdControllerForALevelReward) {
    Level l;
    GoogleAdMobController::rewardType.clear();
    lv::GameObject* ad = l.named("UpgradeAd");
    ASSERT_NE(ad, nullptr);
    ASSERT_TRUE(ad->getComponent<lv::Button>()->click());
    // The shop's coin ad sets "videoads", so the extra s matters: the two requests carry different
    // values.
    EXPECT_EQ(GoogleAdMobController::rewardType, "videoadss");
    EXPECT_TRUE(GoogleAdMobController::Instance->rewadnonpop->activeSelf());
}

} // namespace
