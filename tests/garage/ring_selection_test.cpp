/*
 * Boots the skin shop on a prepared store and checks what its handlers leave in the store, the log
 * and the scene. Each test writes its stored progress first, because the shop reads it at boot,
 * then calls a handler such as OnClickLock and compares the shown skin, frame, locks, balances and
 * keys. Skin n counts as owned when the key "player" plus n holds n, and SelectedPlayer holds the
 * chosen one. A purchase costs 5000 Money or 10000 Score.
 */
#include "ads/GoogleAdMobController.h"
#include "garage/RingSelection.h"

#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "gameplay/SavedProgress.h"
#include "platform/audio/audio_source.h"
#include "scenes/skins.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/small_field.h"

using namespace game;

namespace {

namespace saved = game::saved;

constexpr int Shop = 2;

// The build booted into the skin shop, on a store prepared by the test.
struct ShopScene : lvtest::SceneFixture {
    // prepare is a plain function pointer, so the lambdas passed in cannot capture. Tests with a
    // varying value keep it in a static local, which a lambda can read without a capture.
    explicit ShopScene(void (*prepare)(lv::PrefsStore&) = [](lv::PrefsStore&) {}) : SceneFixture(prepare) {
        boot(lvtest::smallField(8, 6), Shop);
    }
    RingSelection& shop() const { return *RingSelection::Instance; }
    lv::GameObject& lock(int n) const { return *shop().locks[static_cast<size_t>(n)]; }
    bool notice() const { return shop().textfield->gameObject().activeSelf(); }
    // Returns the index of the one active player object, -1 for none and -2 for several. Comparing
    // it with a skin number therefore also checks that the other skins are hidden.
    int shown() const {
        int n = -1;
        for (size_t i = 0; i < shop().players.size(); ++i)
            if (shop().players[i]->activeSelf()) {
                if (n >= 0) return -2; // more than one
                n = static_cast<int>(i);
            }
        return n;
    }
    // The frame is on skin n when its position equals that of the skin's lock. This still works
    // for an owned skin, whose lock is inactive but keeps its place.
    bool frameOn(int n) const {
        return shop().mBorder->transform().position() == lock(n).transform().position();
    }
};

TEST(SkinShop, EmptyProgressSelectsSkinZeroAndLocksTheRest) {
    ShopScene s;
    EXPECT_EQ(s.engine.activeScene().buildIndex, Shop);
    EXPECT_GE(scenes::skins::count(), 12);
    EXPECT_EQ(s.shop().players.size(), static_cast<size_t>(scenes::skins::count()));
    EXPECT_EQ(s.shown(), 0);
    EXPECT_TRUE(s.frameOn(0));
    // The fallback -1 tells a stored 0 from a missing key: booting on an empty store must write
    // skin 0 as selected and owned.
    EXPECT_EQ(s.store->getInt("SelectedPlayer", -1), 0);
    EXPECT_EQ(s.store->getInt("player0", -1), 0);
    EXPECT_FALSE(s.lock(0).activeSelf());
    for (int n = 1; n < scenes::skins::count(); ++n) {
        EXPECT_TRUE(s.lock(n).activeSelf()) << n;
        EXPECT_EQ(s.lock(n).name, std::to_string(n));
    }
    EXPECT_EQ(s.shop().moneytext->text, "0");
    EXPECT_FALSE(s.notice());
    EXPECT_EQ(s.shop().textfield->text, "No Coins");
    EXPECT_EQ(s.log.count("playerBtns  0"), 1);
}

// The skins sold for score are exactly 6 to 11, whose pop-ups unlock them free; 1 to 5 sell for money.
TEST(SkinShop, ScoreSkinsAreExactlyThoseWithAFreeUnlock) {
    for (int n = 0; n < scenes::skins::count(); ++n) {
        const scenes::skins::Sale sale = scenes::skins::table()[static_cast<size_t>(n)].sale;
        const scenes::skins::Sale expected = n == 0              ? scenes::skins::Sale::Default
                                             : n >= 6 && n <= 11 ? scenes::skins::Sale::Score
                                                                 : scenes::skins::Sale::Money;
        EXPECT_EQ(sale, expected) << n;
    }
}

TEST(SkinShop, AMoneyPurchaseNeedsFiveThousand) {
    struct Case {
        int money;
        bool bought;
        int left;
    };
    // 5000 - 5000 leaves 0, 4999 is refused and stays whole, and 6000 - 5000 leaves 1000.
    for (const Case c : {Case{5000, true, 0}, Case{4999, false, 4999}, Case{6000, true, 1000}}) {
        SCOPED_TRACE(c.money);
        static int money;
        // A static is initialised just once, so each pass has to assign it before the scene is
        // built and prepare reads it.
        money = c.money;
        ShopScene s([](lv::PrefsStore& p) { p.setInt("Money", money); });
        const int clicks = s.shop().audioManager->playCount();
        s.shop().OnClickLock(s.lock(3));
        EXPECT_EQ(s.store->getInt("Money", -1), c.left);
        EXPECT_EQ(s.shop().moneytext->text, std::to_string(c.left));
        EXPECT_EQ(s.lock(3).activeSelf(), !c.bought);
        EXPECT_EQ(s.store->getInt("player3", 0), c.bought ? 3 : 0);
        EXPECT_EQ(s.shown(), c.bought ? 3 : 0);
        EXPECT_EQ(s.notice(), !c.bought);
        EXPECT_EQ(s.log.count("No coins"), c.bought ? 0 : 1);
        // A click, and the chimes of a skin chosen and bought, or the buzz of a refusal.
        EXPECT_EQ(s.shop().audioManager->playCount(), clicks + (c.bought ? 3 : 2));
        EXPECT_EQ(s.frameOn(3), c.bought);
    }
}

TEST(SkinShop, AScorePurchaseNeedsTenThousandElseOpensThePopUp) {
    for (int score : {10000, 9999}) {
        SCOPED_TRACE(score);
        static int stored;
        stored = score;
        ShopScene s([](lv::PrefsStore& p) { p.setInt("Score", stored); });
        const bool enough = score >= 10000;
        s.shop().OnClickLock1(s.lock(7));
        // 10000 - 10000 leaves 0, while a refused 9999 is kept whole.
        EXPECT_EQ(s.store->getInt("Score", -1), enough ? 0 : 9999);
        EXPECT_EQ(s.lock(7).activeSelf(), !enough);
        EXPECT_EQ(s.shop().pops[7]->activeSelf(), !enough);
        EXPECT_EQ(s.notice(), !enough);
        EXPECT_EQ(s.shown(), enough ? 7 : 0);
        EXPECT_EQ(s.shop().popNum, 7);
    }
}

TEST(SkinShop, ABoughtSkinIsSelectedAndStillSelectedAfterAReload) {
    ShopScene s([](lv::PrefsStore& p) { p.setInt("Money", 5000); });
    s.shop().OnClickLock(s.lock(2));
    ASSERT_EQ(s.store->getInt("SelectedPlayer", -1), 2);
    // The reload rebuilds the shop from the store, so the checks below cover what the purchase
    // wrote, not just what it changed on screen.
    s.load(Shop);
    EXPECT_EQ(s.shown(), 2);
    EXPECT_TRUE(s.frameOn(2));
    EXPECT_FALSE(s.lock(2).activeSelf());
    EXPECT_TRUE(s.lock(3).activeSelf());
    EXPECT_EQ(s.shop().moneytext->text, "0");
}

TEST(SkinShop, Spl15UnlocksSkinEightFromAnyStateWithoutSelectingIt) {
    for (bool popUpOpen : {false, true}) {
        SCOPED_TRACE(popUpOpen);
        ShopScene s([](lv::PrefsStore& p) {
            p.setInt("SelectedPlayer", 4);
            p.setInt("player4", 4);
        });
        // No Score is stored, so this click is refused and opens pop-up 8. The sounds are counted
        // after it, because the refusal's own would hide whether spl15 is silent.
        if (popUpOpen) s.shop().OnClickLock1(s.lock(8));
        const int clicks = s.shop().audioManager->playCount();
        s.shop().spl15();
        EXPECT_FALSE(s.lock(8).activeSelf());
        EXPECT_FALSE(s.shop().pops[8]->activeSelf());
        EXPECT_EQ(s.store->getInt("player8", 0), 8);
        EXPECT_EQ(s.store->getInt("SelectedPlayer", -1), 4);
        EXPECT_EQ(s.shown(), 4);
        EXPECT_TRUE(s.frameOn(4));
        EXPECT_EQ(s.shop().audioManager->playCount(), clicks);
    }
}

// A locked skin's tile, pressed past its lock (a script), neither selects the skin nor gives it away.
TEST(SkinShop, ALockedSkinsTileSelectsNothingAndGivesNothing) {
    // 9000 covers the 5000 that skin 3 costs, so a short wallet cannot explain the refusal, and a
    // charge would show as 4000.
    ShopScene s([](lv::PrefsStore& p) { p.setInt("Money", 9000); });
    for (int n : {3, 8}) {
        SCOPED_TRACE(n);
        // Without this, the warning for skin 3 would also satisfy the check for skin 8.
        s.log.clear();
        ASSERT_TRUE(s.named(fmt::format("Tile{}", n))->getComponent<lv::Button>()->click());
        EXPECT_TRUE(s.log.contains("is locked, nothing changed", lv::LogLevel::Warning));
        EXPECT_EQ(s.shown(), 0);
        EXPECT_TRUE(s.frameOn(0));
        EXPECT_EQ(s.store->getInt("SelectedPlayer", -1), 0);
        EXPECT_FALSE(s.store->hasKey(fmt::format("player{}", n)));
        EXPECT_TRUE(s.lock(n).activeSelf());
        EXPECT_EQ(s.store->getInt("Money", -1), 9000);
    }
    s.load(Shop);
    EXPECT_TRUE(s.lock(3).activeSelf()) << "still locked when the shop opens again";
}

// What is owned is not sold again: a lock's purchase of skin 0 or of a bought skin charges nothing.
TEST(SkinShop, APurchaseOfAnOwnedSkinChargesNothing) {
    struct Case {
        const char* what;
        void (RingSelection::*purchase)(lv::GameObject&);
        int skin;
    };
    const Case cases[] = {
        {"money, skin 0", &RingSelection::OnClickLock, 0},
        {"money, a bought skin", &RingSelection::OnClickLock, 3},
        {"score, skin 0", &RingSelection::OnClickLock1, 0},
        {"score, a skin unlocked free", &RingSelection::OnClickLock1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShopScene s([](lv::PrefsStore& p) {
            // Both balances exceed the price, so a purchase that ignored ownership would go
            // through and leave 7000 Money or 15000 Score.
            p.setInt("Money", 12000);
            p.setInt("Score", 25000);
            p.setInt("player3", 3);
            p.setInt("player8", 8);
            p.setInt("SelectedPlayer", 3);
        });
        (s.shop().*c.purchase)(s.lock(c.skin));
        EXPECT_TRUE(s.log.contains("is owned already, nothing charged", lv::LogLevel::Warning));
        EXPECT_EQ(s.store->getInt("Money", -1), 12000);
        EXPECT_EQ(s.store->getInt("Score", -1), 25000);
        EXPECT_EQ(s.shop().moneytext->text, "12000");
        EXPECT_FALSE(s.notice());
    }
}

// Counted from the first refusal, its hide is due at 0.5 s, and that of the second refusal, made
// at 0.3 s, at 0.8 s. The newer one does not delay the older hide, so the notice goes although the
// second refusal is just 0.21 s old.
TEST(SkinShop, EachRefusalSchedulesItsOwnHide) {
    ShopScene s;
    s.shop().OnClickLock(s.lock(1));
    s.wait(0.3);
    s.shop().OnClickLock(s.lock(2));
    s.wait(0.19);
    EXPECT_TRUE(s.notice());
    s.wait(0.02); // 0.51 s after the first: its hide has fired
    EXPECT_FALSE(s.notice());
    // Shown again at 0.51 s, the notice is gone by 0.81 s, because the hide due at 0.8 s does not
    // care which refusal put it up.
    s.shop().buy();
    EXPECT_TRUE(s.notice());
    s.wait(0.3); // the second refusal's hide, 0.5 s after it
    EXPECT_FALSE(s.notice());
}

TEST(SkinShop, PlayGameLoadsAStoredGameSceneOrTheFirstLevel) {
    struct Case {
        int stored; // -1: absent
        int loaded;
        bool warns;
    };
    for (const Case c : {Case{-1, 1, false}, Case{1, 1, false}, Case{0, 1, true}, Case{99, 1, true}}) {
        SCOPED_TRACE(c.stored);
        static int stored;
        stored = c.stored;
        ShopScene s([](lv::PrefsStore& p) {
            // -1 means a missing key here, so it must not be written as a value.
            if (stored >= 0) p.setInt("LEVEL - ", stored);
        });
        s.shop().PlayGame();
        s.frames(2);
        EXPECT_EQ(s.engine.activeScene().buildIndex, c.loaded);
        EXPECT_EQ(s.log.contains("is not a game scene of the build", lv::LogLevel::Warning), c.warns);
    }
}

TEST(SkinShop, BackReturnsToTheLevel) {
    ShopScene s;
    s.shop().back();
    s.frames(2);
    EXPECT_EQ(s.engine.activeScene().buildIndex, 1);
}

TEST(SkinShop, AStoredSelectionOutOfRangeShowsSkinZeroAndRewritesNothing) {
    for (int bad : {-1, 12, 1000}) {
        SCOPED_TRACE(bad);
        static int stored;
        stored = bad;
        ShopScene s([](lv::PrefsStore& p) { p.setInt("SelectedPlayer", stored); });
        EXPECT_TRUE(s.log.contains("is not a skin number", lv::LogLevel::Warning));
        EXPECT_EQ(s.shown(), 0);
        EXPECT_TRUE(s.frameOn(0));
        // The fallback 0 differs from the bad values, so a deleted key fails here as well as a
        // corrected one.
        EXPECT_EQ(s.store->getInt("SelectedPlayer", 0), bad);
        EXPECT_FALSE(s.store->hasKey("player0"));
    }
}

TEST(SkinShop, AnObjectNameThatIsNoSkinNumberChangesNothing) {
    ShopScene s([](lv::PrefsStore& p) { p.setInt("Money", 9000); });
    lv::GameObject& stranger = s.engine.createObject("MoneyText2");
    // The names fail in different ways: letters, one past skin 11, a negative, trailing text,
    // nothing at all, and 7000000000 behind leading zeros, which exceeds the 2147483647 of a
    // 32-bit int.
    for (const char* name : {"MoneyText2", "12", "-1", "3x", "", "007000000000"}) {
        SCOPED_TRACE(name);
        stranger.name = name;
        s.log.clear();
        s.shop().OnClickPlayer(stranger);
        s.shop().OnClickLock(stranger);
        s.shop().OnClickLock1(stranger);
        EXPECT_EQ(s.log.count(lv::LogLevel::Warning), 3);
        EXPECT_EQ(s.shown(), 0);
        EXPECT_EQ(s.store->getInt("Money", -1), 9000);
        EXPECT_EQ(s.store->getInt("SelectedPlayer", -1), 0);
    }
}

TEST(SkinShop, TheCoinAdAsksTheAdControllerForAShopReward) {
    ShopScene s;
    // rewardType is static and outlives a scene, so a value left by an earlier test has to go
    // first.
    GoogleAdMobController::rewardType.clear();
    s.shop().increementMoney();
    EXPECT_EQ(GoogleAdMobController::rewardType, "videoads");
    EXPECT_TRUE(GoogleAdMobController::Instance->rewadnonpop->activeSelf());
    EXPECT_NE(s.named("CollectAnimation2"), nullptr);
}

} // namespace
