// Leaving a level in the build: a won level counts whichever way the player leaves it, and the erase
// question (P) erases only when answered Erase, then shows what is stored.
#include <string>

#include <gtest/gtest.h>

#include "gameplay/CanvasUiManager.h"
#include "gameplay/GameManager.h"
#include "garage/SetRing.h"
#include "platform/core/actions.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/ui.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/small_field.h"

using namespace game;

namespace {

struct Level : lvtest::SceneFixture {
    explicit Level(void (*prepare)(lv::PrefsStore&) = [](lv::PrefsStore&) {}) : SceneFixture(prepare) {
        boot(lvtest::smallField(8, 6));
    }
    std::string text(const char* name) const { return named(name)->getComponent<lv::Text>()->text; }
    bool shown(const char* name) const { return named(name)->activeInHierarchy(); }
    // The button of that name, clicked as a player's press: only when active and interactable.
    bool press(const char* name) const {
        lv::GameObject* o = named(name);
        return o && o->getComponent<lv::Button>() && o->getComponent<lv::Button>()->click();
    }
    void key(lv::Key k) {
        engine.input().keyDown(k);
        frames(1);
        engine.input().keyUp(k);
        frames(1);
    }
    void win() {
        GameManager::Instance->PayCash(GameManager::WinThreshold);
        wait(GameManager::WinDelay + 0.1);
    }
    int skinShown() const {
        const SetRing& display = *engine.findObjectOfType<SetRing>();
        for (size_t i = 0; i < display.rings.size(); ++i)
            if (display.rings[i]->activeSelf()) return static_cast<int>(i);
        return -1;
    }
};

// Whichever way the win panel is left, the level that follows is the next one, counted once.
TEST(LevelFlow, AWonLevelCountsOnceWhicheverWayThePanelIsLeft) {
    struct Case {
        const char* way;
        void (*leave)(Level&);
    };
    const Case cases[] = {
        {"Next", [](Level& l) { ASSERT_TRUE(l.press("Next")); }},
        {"Skins, then Back",
         [](Level& l) {
             ASSERT_TRUE(l.press("SkinShop"));
             l.frames(2);
             ASSERT_EQ(l.engine.activeScene().name, "Shop");
             ASSERT_TRUE(l.press("back"));
         }},
        {"Skins, then Play",
         [](Level& l) {
             ASSERT_TRUE(l.press("SkinShop"));
             l.frames(2);
             ASSERT_TRUE(l.press("PlayGame"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        Level l([](lv::PrefsStore& p) { p.setInt("LevelNo", 3); });
        ASSERT_EQ(l.text("LevelText"), "Level 3");
        l.win();
        ASSERT_TRUE(l.shown("WinPanel"));
        c.leave(l);
        l.frames(2);
        ASSERT_EQ(l.engine.activeScene().name, "Level");
        EXPECT_EQ(l.text("LevelText"), "Level 4");
        EXPECT_EQ(l.text("GoalText"), "0 / 1700");
        EXPECT_EQ(l.store->getInt("LevelNo", -1), 4);
        EXPECT_EQ(l.text("MoneyText"), std::to_string(GameManager::WinThreshold)) << "the wallet stays";
    }
}

// P asks; Cancel and the back key close the question and keep everything (the back key opens no
// exit pop-up on the way); Erase erases, reloads, and the HUD shows the stored defaults.
TEST(LevelFlow, PAsksBeforeErasingAndAnErasedLevelShowsWhatIsStored) {
    struct Case {
        const char* answer;
        bool erases;
    };
    for (const Case c : {Case{"Cancel", false}, Case{"Escape", false}, Case{"Erase", true}}) {
        SCOPED_TRACE(c.answer);
        Level l([](lv::PrefsStore& p) {
            p.setInt("LevelNo", 6);
            p.setInt("Money", 1234);
            p.setInt("SelectedPlayer", 4);
            p.setInt("player4", 4);
            p.setInt("AdConsent", 0);
        });
        ASSERT_EQ(l.text("MoneyText"), "1234");
        ASSERT_EQ(l.skinShown(), 4);
        EXPECT_FALSE(l.shown("ErasePanel"));
        EXPECT_FALSE(l.press("Erase")) << "no erase without the question";

        l.key(lv::Key::P);
        ASSERT_TRUE(l.shown("ErasePanel"));
        EXPECT_EQ(
            l.named("ErasePanel")->transform().find("Title")->gameObject().getComponent<lv::Text>()->text,
            "Erase all progress?");
        EXPECT_NE(l.named("ErasePanel")->getComponent<lv::Panel>(), nullptr);
        EXPECT_EQ(l.store->getInt("Money", -1), 1234) << "P alone erases nothing";

        if (c.answer == std::string("Escape"))
            l.key(lv::Key::Escape);
        else
            ASSERT_TRUE(l.press(c.answer));
        l.frames(2);
        EXPECT_FALSE(l.shown("ErasePanel"));
        EXPECT_FALSE(l.shown("ExitPanel")) << "the back key closed the question only";
        EXPECT_EQ(l.text("LevelText"), c.erases ? "Level 1" : "Level 6");
        EXPECT_EQ(l.text("MoneyText"), c.erases ? "0" : "1234");
        EXPECT_EQ(l.skinShown(), c.erases ? 0 : 4);
        EXPECT_EQ(l.store->getInt("Money", -1), c.erases ? -1 : 1234);
        EXPECT_EQ(l.store->hasKey("player4"), !c.erases);
        EXPECT_EQ(l.store->getInt("AdConsent", -1), 0) << "the consent answer is no progress";
        EXPECT_EQ(l.log.count(lv::LogLevel::Error), 0);
    }
}

// The back key, held on after it closed the question, opens the exit pop-up only once pressed again.
TEST(LevelFlow, TheBackKeyThatClosesTheQuestionIsSpentUntilReleased) {
    Level l;
    l.key(lv::Key::P);
    ASSERT_TRUE(l.shown("ErasePanel"));
    l.engine.input().keyDown(lv::Key::Escape);
    l.frames(10);
    EXPECT_FALSE(l.shown("ErasePanel"));
    EXPECT_FALSE(l.shown("ExitPanel"));
    l.engine.input().keyUp(lv::Key::Escape);
    l.frames(1);
    l.key(lv::Key::Escape);
    EXPECT_TRUE(l.shown("ExitPanel"));
}

// In a level the pad's B and Start are the back key: they close the erase question, and pressed again
// open the exit pop-up.
TEST(LevelFlow, ThePadsBAndStartAreTheBackKeyInALevel) {
    for (const lv::PadButton button : {lv::PadButton::B, lv::PadButton::Start}) {
        SCOPED_TRACE(std::string(lv::padButtonName(button)));
        Level l;
        l.engine.input().padConnect();
        l.key(lv::Key::P);
        ASSERT_TRUE(l.shown("ErasePanel"));
        const auto tap = [&] {
            l.engine.input().padButtonDown(button);
            l.frames(3);
            l.engine.input().padButtonUp(button);
            l.frames(1);
        };
        tap();
        EXPECT_FALSE(l.shown("ErasePanel"));
        EXPECT_FALSE(l.shown("ExitPanel"));
        tap();
        EXPECT_TRUE(l.shown("ExitPanel"));
    }
}

} // namespace
