// The garage in the build: the level's skins on the mower, the shop at build index 2, the mowed
// field's next scene, and controls whose action throws.
#include <string>

#include <gtest/gtest.h>

#include "coverage/PercentageChecker.h"
#include "gameplay/CanvasUiManager.h"
#include "gameplay/CollectAnimation.h"
#include "garage/RingSelection.h"
#include "garage/SetRing.h"
#include "garage/Turntable.h"
#include "platform/core/actions.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "scenes/skins.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/small_field.h"

using namespace game;

namespace {

TEST(GarageFlow, TheSceneListIsStartLevelShopConsent) {
    lvtest::SceneFixture f;
    f.boot(lvtest::smallField(8, 6));
    const lv::SceneList& list = f.engine.sceneList();
    ASSERT_EQ(list.count(), 4);
    EXPECT_EQ(list.name(0), "Start");
    EXPECT_EQ(list.name(1), "Level");
    EXPECT_EQ(list.name(2), "Shop");
    EXPECT_EQ(list.name(3), "GoogleUmpScene");
}

TEST(GarageFlow, TheLevelsSkinsFollowTheSkinTableAndShowTheSelection) {
    lvtest::SceneFixture f([](lv::PrefsStore& p) { p.setInt("SelectedPlayer", 5); });
    f.boot(lvtest::smallField(8, 6));
    SetRing& display = *f.engine.findObjectOfType<SetRing>();
    ASSERT_EQ(display.rings.size(), static_cast<size_t>(scenes::skins::count()));
    for (int n = 0; n < scenes::skins::count(); ++n) {
        SCOPED_TRACE(n);
        const lv::GameObject& ring = *display.rings[static_cast<size_t>(n)];
        EXPECT_EQ(ring.activeSelf(), n == 5);
        EXPECT_EQ(ring.getComponent<lv::Renderer>()->mesh,
                  scenes::skins::table()[static_cast<size_t>(n)].body);
    }
    EXPECT_EQ(f.log.count("sadasdas"), 3) << "the toy stand's three mowers";
}

// Models of the skins differ in body shape, not only in colour.
TEST(GarageFlow, SkinsDifferInShape) {
    int shapes = 0;
    bool seen[8] = {};
    for (const auto& skin : scenes::skins::table())
        if (!seen[static_cast<int>(skin.body)]) {
            seen[static_cast<int>(skin.body)] = true;
            ++shapes;
        }
    EXPECT_GE(shapes, 4);
}

TEST(GarageFlow, TheLevelsSelectionReachesTheShopAndItsBackReturns) {
    lvtest::SceneFixture f;
    f.boot(lvtest::smallField(8, 6));
    CanvasUiManager::Instance->selection();
    f.frames(2);
    EXPECT_EQ(f.engine.activeScene().name, "Shop");
    ASSERT_EQ(lv::Actions::run("RingSelection.back", {}), "");
    f.frames(2);
    EXPECT_EQ(f.engine.activeScene().name, "Level");
}

// A level's mowed field loads the next level scene, wrapping to 1: never the shop after it.
TEST(GarageFlow, AMowedFieldLoadsTheNextLevelSceneNeverTheShop) {
    struct Case {
        int current, count;
        std::vector<int> levels;
        int next;
    };
    const Case cases[] = {
        {1, 3, {1}, 1},    // the build: one level, then the shop
        {0, 3, {1}, 1},    // from the start scene
        {1, 5, {1, 3}, 3}, // the next level after a shop
        {3, 5, {1, 3}, 1}, // wrapping
        {1, 3, {}, 2},     // no list: the next index, as the coverage rig expects
        {2, 3, {}, 1},     // no list, last scene: wrap to 1
        {0, 2, {}, 1},     // no list, scene 0 -> 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(PercentageChecker::nextScene(c.current, c.count, c.levels), c.next)
            << c.current << " of " << c.count;

    lvtest::SceneFixture f;
    f.boot(lvtest::smallField(8, 6));
    PercentageChecker& checker = *f.engine.findObjectOfType<PercentageChecker>();
    EXPECT_EQ(checker.levelScenes, std::vector<int>{1});
}

// Operations that take a scene object run by name, as a script's call runs them.
TEST(GarageFlow, ObjectOperationsRunByNameWithTheObject) {
    lvtest::SceneFixture f([](lv::PrefsStore& p) { p.setInt("Money", 5000); });
    f.boot(lvtest::smallField(8, 6), 2);
    for (const char* name :
         {"RingSelection.OnClickPlayer", "RingSelection.OnClickLock", "RingSelection.OnClickLock1"})
        EXPECT_EQ(lv::Actions::argumentOf(name), lv::ActionArg::Kind::Object) << name;
    lv::ActionArg arg;
    arg.kind = lv::ActionArg::Kind::Object;
    arg.text = "4";
    EXPECT_EQ(lv::Actions::run("RingSelection.OnClickLock", arg), "no object named \"4\" in the scene");
    arg.object = f.engine.find("4");
    ASSERT_NE(arg.object, nullptr);
    EXPECT_EQ(lv::Actions::run("RingSelection.OnClickLock", arg), "");
    EXPECT_EQ(f.store->getInt("SelectedPlayer", -1), 4);
    EXPECT_EQ(f.store->getInt("Money", -1), 0);
    arg.object = f.engine.find("MoneyText");
    EXPECT_EQ(lv::Actions::run("RingSelection.OnClickPlayer", arg), "");
    EXPECT_TRUE(f.log.contains("\"MoneyText\" is not a skin number", lv::LogLevel::Warning));
    EXPECT_EQ(f.store->getInt("SelectedPlayer", -1), 4);
}

// The shop stands apart from the level: its own camera, light and turntable, and the ad reward's coin
// flight aimed at its money label.
TEST(GarageFlow, TheShopHasItsOwnStageAndItsCoinFlightAimsAtTheMoney) {
    lvtest::SceneFixture f;
    f.boot(lvtest::smallField(8, 6), 2);
    EXPECT_EQ(f.engine.findObjectsOfType<lv::Camera>().size(), 1u);
    ASSERT_EQ(f.engine.findObjectsOfType<lv::Light>().size(), 1u);
    EXPECT_EQ(lv::Light::main(), f.engine.findObjectOfType<lv::Light>());
    EXPECT_GT(lv::Light::main()->towardLight().y, 0.5f) << "a sun above the stage";
    ASSERT_NE(f.engine.findObjectOfType<Turntable>(), nullptr);
    const lv::Quat before = f.named("Turntable")->transform().rotation();
    f.frames(30);
    EXPECT_NE(f.named("Turntable")->transform().rotation(), before);
    CollectAnimation2* flight = f.engine.findObjectOfType<CollectAnimation2>();
    ASSERT_NE(flight, nullptr);
    EXPECT_EQ(flight->target.get(), &RingSelection::Instance->moneytext->transform());
}

// A control whose action throws: the click is logged as an error and the game goes on.
TEST(GarageFlow, AThrowingControlIsLoggedAndTheGameGoesOn) {
    lvtest::SceneFixture f;
    f.boot(lvtest::smallField(8, 6));
    lv::Button& b = lv::ui::createElement("Broken", nullptr, {10, 10}, {10, 10}).addComponent<lv::Button>();
    b.onClick.addListener([] { lv::Ref<lv::GameObject>()->setActive(true); }); // a missing reference
    f.frames(1);
    const std::int64_t frame = f.engine.clock().frameCount;
    EXPECT_TRUE(b.click());
    EXPECT_TRUE(f.log.contains("Exception in Button \"Broken\".onClick", lv::LogLevel::Error));
    f.frames(3);
    EXPECT_EQ(f.engine.clock().frameCount, frame + 3);
    EXPECT_TRUE(b.click()) << "still clickable";
}

} // namespace
