/*
 * Boots the game into the level and checks it as a player meets it: what the scene holds, the
 * stored progress, steering and cutting, the sale, the fall into the water, the win, and the
 * painted mask behind the coverage bar. Every case builds its own Game, whose constructor prepares
 * the store, boots and leaves the level running. The test then moves time on itself with push,
 * driveTo, wait or engine.run, so an action needs frames after it before its effect can be
 * checked. Results are read from the live components, the store and the log.
 */
#include "scenes/level_scene.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analytics/Authentication.h"
#include "analytics/gameanalytics.h"
#include "coverage/GrassPatchActivator.h"
#include "coverage/PercentageChecker.h"
#include "coverage/PositionPainter.h"
#include "coverage/RTSetter.h"
#include "gameplay/CameraFollow.h"
#include "gameplay/CanvasUiManager.h"
#include "gameplay/CollectAnimation.h"
#include "gameplay/Cutter.h"
#include "gameplay/GameManager.h"
#include "gameplay/Joystick.h"
#include "gameplay/PlayerController.h"
#include "gameplay/RandomLevelGenerator.h"
#include "gameplay/SellPoint.h"
#include "gameplay/UpdateTrans.h"
#include "gameplay/Water.h"
#include "platform/core/actions.h"
#include "platform/core/log.h"
#include "platform/paint/paint.h"
#include "platform/prefs/prefs.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "scenes/scene_list.h"
#include "tests/support/scene_fixture.h"

using namespace game;

namespace {

// Durations become frame counts by dividing by this and dropping the fraction. As a float, 1/60 is
// slightly too large, so a count can come out one lower: wait(1.5f) runs 89 frames in single
// precision, not 90. Waits therefore need some margin.
constexpr float Frame = 1.0f / 60;

scenes::LevelSettings field(int rows, int columns) {
    scenes::LevelSettings s;
    s.grassRows = rows;
    s.grassColumns = columns;
    return s;
}

// The game booted from build index 0 into the level, on a fresh in-memory store (or one prepared by
// the caller), with a finger that can steer the stick.
struct Game : lvtest::SceneFixture {
    // The store is prepared in the base constructor, before boot, so the level starts with the
    // stored values already in place. As prepare is a plain function pointer, a lambda passed here
    // cannot capture anything.
    explicit Game(
        scenes::LevelSettings settings = field(20, 10),
        void (*prepare)(lv::PrefsStore&) = [](lv::PrefsStore&) {})
        : SceneFixture(prepare) {
        boot(settings); // boot, then the level loads and starts
    }

    // These accessors look their object up on every call, so they also give the new one after a
    // scene load. A reference kept from before the load would not.
    lv::Transform& truck() const { return lv::Ref<lv::GameObject>(named("Truck"))->transform(); }
    Cutter& cutter() const { return *Cutter::Instance; }
    GameManager& game() const { return *lv::Ref<GameManager>(engine.findObjectOfType<GameManager>()); }

    // Drives toward a world point (x, z) until within reach or stop() holds; false when time ran out.
    template <class Stop> bool driveTo(lv::Vec2 goal, float seconds, Stop stop) {
        // The aim is taken anew from the mower's position each frame, so it corrects itself on the
        // way. The test comes before the push: a goal already within 0.25 returns true without
        // running a frame. A true result does not say whether the goal or stop() ended the drive.
        for (int frame = 0; frame < static_cast<int>(seconds / Frame); ++frame) {
            const lv::Vec2 at(truck().position().x, truck().position().z);
            if (glm::distance(at, goal) < 0.25f || stop()) return true;
            push(goal - at);
        }
        return false;
    }
    bool driveTo(lv::Vec2 goal, float seconds) {
        return driveTo(goal, seconds, [] { return false; });
    }
    // The finger is left as it is, so a test that has been steering calls release() first.
    void wait(float seconds) { engine.run(static_cast<int>(seconds / Frame)); }
};

// Passing true takes in inactive objects too, so a hidden duplicate would also raise the count.
template <class T> int live(const Game& g) {
    return static_cast<int>(g.engine.findObjectsOfType<T>(true).size());
}

TEST(LevelScene, BootsIntoTheLevelWithEverythingTheGameLooksFor) {
    Game g;
    EXPECT_EQ(g.engine.activeScene().buildIndex, 1);
    EXPECT_EQ(g.engine.activeScene().name, "Level");

    // Tags compared by the components and names looked up, each on a shown object.
    for (const char* tag :
         {"Truck", "Grass", "Grass1", "SellPoint", "UpgradePoint", "CameraUp", "CameraDown", "Water"})
        EXPECT_FALSE(g.engine.findWithTag(tag).empty()) << tag;
    EXPECT_NE(g.engine.find("MidPos"), nullptr);

    // One of each component the game reaches by instance or by search; the analytics facade came along
    // from the boot scene.
    const std::pair<const char*, int> components[] = {
        {"GameManager", live<GameManager>(g)},
        {"Cutter", live<Cutter>(g)},
        {"PlayerController", live<PlayerController>(g)},
        {"Joystick", live<Joystick>(g)},
        {"CameraFollow", live<CameraFollow>(g)},
        {"CanvasUiManager", live<CanvasUiManager>(g)},
        {"RandomLevelGenerator", live<RandomLevelGenerator>(g)},
        {"SellPoint", live<SellPoint>(g)},
        {"UpdateTrans", live<UpdateTrans>(g)},
        {"CollectAnimation", live<CollectAnimation>(g)},
        {"CollectAnimation1", live<CollectAnimation1>(g)},
        {"Water", live<Water>(g)},
        {"Authentication", live<Authentication>(g)},
        {"gameanalytics", live<gameanalytics>(g)},
    };
    for (const auto& [type, count] : components)
        EXPECT_EQ(count, 1) << type;
    EXPECT_TRUE(gameanalytics::Instance->gameObject().persistent());

    // The level's look: a box material for every grass material, a clipping effect for every land.
    const RandomLevelGenerator& generator = *RandomLevelGenerator::instance;
    // The box material is found by name alone: a grass material that is added or renamed needs a
    // box material of the same name under "Grass Box/".
    for (const auto& grass : generator.grassMaterials)
        EXPECT_NE(lv::Resources::loadMaterial("Grass Box/" + grass->name), nullptr) << grass->name;
    EXPECT_GE(generator.grassLands.size(), 3u);
    EXPECT_EQ(Cutter::Instance->cuttingGrass.size(), generator.grassLands.size());

    // Every control is bound to one operation (after its press answer); every panel starts hidden.
    for (const char* name : {"Next", "SkinShop", "watchad", "Reload", "YesExitGame", "ExitPopup"}) {
        lv::GameObject* o = g.named(name);
        ASSERT_NE(o, nullptr) << name;
        ASSERT_NE(o->getComponent<lv::Button>(), nullptr) << name;
        // An unbound control would have fewer than two listeners, and one bound twice would have
        // more and run its operation twice per press.
        EXPECT_EQ(o->getComponent<lv::Button>()->onClick.listenerCount(), 2) << name;
    }
    // The search must include inactive objects, or the hidden panels would not be found and the
    // loop would check nothing.
    for (lv::Panel* p : g.engine.findObjectsOfType<lv::Panel>(true))
        EXPECT_FALSE(p->gameObject().activeInHierarchy()) << p->name();
    EXPECT_EQ(g.log.count(lv::LogLevel::Error), 0);
}

TEST(LevelScene, ShowsTheStoredLevelAndWallet) {
    struct Case {
        void (*prepare)(lv::PrefsStore&);
        const char* level;
        const char* wallet;
    };
    const Case cases[] = {
        {[](lv::PrefsStore&) {}, "Level 1", "0"},
        {[](lv::PrefsStore& s) {
             s.setInt("LevelNo", 4);
             s.setInt("Money", 250);
         },
         "Level 4", "250"},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh Game, because the store can only be prepared before the boot.
        Game g(field(20, 10), c.prepare);
        EXPECT_EQ(CanvasUiManager::Instance->thisLevelNo->text, c.level);
        EXPECT_EQ(g.game().moneytext->text, c.wallet);
    }
}

TEST(LevelScene, PlantsRowsTimesColumnsItemsOfBothKinds) {
    struct Case {
        int rows, columns;
    };
    for (const Case c : {Case{7, 5}, Case{20, 12}}) {
        Game g(field(c.rows, c.columns));
        const int grass = static_cast<int>(g.engine.findWithTag("Grass").size());
        const int grass1 = static_cast<int>(g.engine.findWithTag("Grass1").size());
        EXPECT_EQ(grass + grass1, c.rows * c.columns) << c.rows << "x" << c.columns;
        // Half the rows, rounded up, are Grass. With 7 rows of 5 that is 4 * 5 = 20 Grass and 15
        // Grass1; with 20 rows of 12, 21 / 2 gives 10, so 120 of each.
        EXPECT_EQ(grass, (c.rows + 1) / 2 * c.columns);
    }
}

TEST(LevelScene, PushingTheStickUpDrivesIntoTheFieldAndCuts) {
    Game g;
    const lv::Vec3 start = g.truck().position();
    for (int frame = 0; frame < 60; ++frame)
        g.push({0, 1});
    EXPECT_GT(g.truck().position().z - start.z, 1.5f);
    EXPECT_NEAR(g.truck().position().x, start.x, 0.01f);
    EXPECT_GT(g.cutter().grassCount, 0);
    // The two bars are summed because the test does not depend on which of them the first cuts
    // fill.
    EXPECT_GT(g.cutter().persentage->value() + g.cutter().persentage1->value(), 0);
    EXPECT_EQ(g.log.count(lv::LogLevel::Error), 0);
}

TEST(LevelScene, AFullLoadDrivenToTheSellZoneIsPaidIntoTheWallet) {
    // The field has 100 * 20 = 2000 items, enough for the load to fill up before the mower has
    // crossed it.
    const scenes::LevelSettings s = field(100, 20);
    Game g(s);
    const float x = s.fieldWidth() / 2;
    Cutter& cutter = g.cutter();
    // Reaching the far edge would also return true here, so the next check on the count is what
    // proves that the load is full.
    ASSERT_TRUE(g.driveTo({x, s.fieldDepth() - 1}, 10, [&] { return !cutter.canCut; }))
        << "full before the far edge";
    ASSERT_EQ(cutter.grassBoxCount, cutter.capacityVal);

    // Back over the bridge onto the sell zone, where the docking zone takes over.
    const lv::Vec3 sellZone = g.engine.findWithTag("SellPoint").front()->transform().position();
    // The way back goes by waypoints: out of the field along its middle, on to 2 short of the sell
    // zone in z, and only then to the zone's own x.
    ASSERT_TRUE(g.driveTo({x, -1}, 10));
    ASSERT_TRUE(g.driveTo({x, sellZone.z + 2}, 10));
    // The drive ends as soon as anim is set, since from then on the mower is no longer the stick's
    // to steer and need not come within 0.25 of the goal.
    ASSERT_TRUE(g.driveTo({sellZone.x, sellZone.z}, 10, [&] { return UpdateTrans::instance->anim; }));
    g.release();
    g.wait(4);

    // The store started empty, so the wallet must equal this one sale exactly: the full load times
    // the price of one item.
    const int paid =
        cutter.capacityVal * lv::Ref<SellPoint>(g.engine.findObjectOfType<SellPoint>())->sellPrice;
    EXPECT_EQ(g.game().moneyCount, paid);
    EXPECT_EQ(g.store->getInt("Money"), paid);
    EXPECT_TRUE(cutter.canCut);
    EXPECT_TRUE(g.engine.findWithTag("GrassBox").empty());
    EXPECT_EQ(g.log.count(lv::LogLevel::Error), 0);
}

TEST(LevelScene, DrivingOffTheIslandEndsInTheWater) {
    Game g;
    for (int frame = 0; frame < 90; ++frame)
        g.push({-1, 0});
    g.release();
    g.wait(1.5f);
    EXPECT_LT(g.truck().position().y, -0.3f);
    EXPECT_TRUE(g.named("RetryPanel")->activeSelf());
    // Exactly one record is expected, although the mower stays below the surface for many frames.
    EXPECT_EQ(g.log.count("Failed"), 1);
}

TEST(LevelScene, EarningTheThresholdWinsAndTheNextControlLoadsTheNextLevel) {
    Game g;
    lv::ActionArg earned{lv::ActionArg::Kind::Number, GameManager::WinThreshold, "", nullptr};
    ASSERT_EQ(lv::Actions::run("GameManager.PayCash", earned), "");
    g.wait(0.3f);
    ASSERT_TRUE(g.named("WinPanel")->activeSelf());
    ASSERT_TRUE(g.named("Next")->getComponent<lv::Button>()->click());
    // The click only starts the change of level; these frames let the new scene load and start
    // before its texts are read.
    g.engine.run(2);
    EXPECT_EQ(CanvasUiManager::Instance->thisLevelNo->text, "Level 2");
    // The sum earned in the first level has to survive the load. game() finds the new level's
    // manager here.
    EXPECT_EQ(g.game().moneytext->text, std::to_string(GameManager::WinThreshold));
}

// The painted field: the canvases installed their textures before the patch, the bend hand-over and
// the checker read them, the markers sit on the mask's corners, and the mower carries the painter.
TEST(LevelScene, ThePaintedFieldIsSetUpOverTheField) {
    Game g;
    lv::GameObject& field = *g.named("GrassField");
    lv::PaintCanvas& removal = *field.getComponent<lv::PaintCanvas>();
    const lv::Material& material = field.getComponent<lv::Renderer>()->material();
    const auto mask = removal.renderTexture(0);
    ASSERT_NE(mask, nullptr);
    // This compares the texture object itself, not its contents: what is painted on the canvas
    // shows on the field only if both use the same one.
    EXPECT_EQ(material.texture("_NoGrassTex"), mask);
    EXPECT_EQ(mask->width() % 8, 0);
    EXPECT_EQ(mask->height() % 8, 0);
    EXPECT_EQ(material.texture("_WindTex"),
              g.named("WindField")->getComponent<lv::PaintCanvas>()->renderTexture(0));

    const GrassPatchActivator& patch =
        *lv::Ref<GrassPatchActivator>(g.engine.findObjectOfType<GrassPatchActivator>());
    EXPECT_EQ(patch.renderTexture, mask);
    EXPECT_EQ(patch.particlePool.size(), 40u);
    const PercentageChecker& checker =
        *lv::Ref<PercentageChecker>(g.engine.findObjectOfType<PercentageChecker>());
    // The checker keeps one result per texel, so its buffer has to match the mask's size.
    EXPECT_EQ(checker.results.size(), static_cast<size_t>(mask->width() * mask->height()));
    EXPECT_EQ(checker.percentage, 0);
    bool off = false;
    // Opposite corners are checked, so a mirrored or shifted mapping from world to mask would show
    // up.
    EXPECT_LT(glm::distance(removal.textureCoordinate(patch.uv00->position(), off), lv::Vec2(0, 0)), 1e-5f);
    EXPECT_LT(glm::distance(removal.textureCoordinate(patch.uv11->position(), off), lv::Vec2(1, 1)), 1e-5f);
    EXPECT_NE(g.named("Truck")->getComponent<PositionPainter>(), nullptr);
    EXPECT_EQ(g.log.count(lv::LogLevel::Error), 0);
    EXPECT_EQ(g.log.count(lv::LogLevel::Warning), 0);
}

TEST(LevelScene, DrivingIntoTheFieldMowsTheMaskAndFillsTheCoverageBar) {
    Game g;
    for (int frame = 0; frame < 90; ++frame)
        g.push({0, 1});
    const PercentageChecker& checker =
        *lv::Ref<PercentageChecker>(g.engine.findObjectOfType<PercentageChecker>());
    EXPECT_GT(checker.percentage, 0.02f);
    // The bar is compared exactly, as it should show the measured value itself and not ease toward
    // it.
    EXPECT_EQ(checker._filledSlider->fillAmount(), checker.percentage);
    int plays = 0;
    for (const auto& p :
         lv::Ref<GrassPatchActivator>(g.engine.findObjectOfType<GrassPatchActivator>())->particlePool)
        plays += p->playCount();
    EXPECT_GT(plays, 0);
    EXPECT_EQ(g.log.count(lv::LogLevel::Error), 0);
    // Each warning is reported with its text, so a failure shows what was logged and not just how
    // many.
    for (const lv::LogRecord& r : g.log.records())
        if (r.level == lv::LogLevel::Warning) ADD_FAILURE() << r.text;
}

// The level is the last scene of the build: a field mowed past 95 % wraps to build index 1, a fresh
// level with the same number.
TEST(LevelScene, AMowedFieldLoadsAFreshLevel) {
    Game g;
    // The reference is good only while the old level's canvas lives, so it must not be used after
    // the frames below.
    lv::gpu::RenderTexture& mask = *g.named("GrassField")->getComponent<lv::PaintCanvas>()->renderTexture(0);
    // Setting every byte to 255 makes the whole mask read as mowed, well past the 95 % mark,
    // without driving over it.
    mask.writePixels(std::vector<std::uint8_t>(mask.byteSize(), 255));
    // The build index is 1 both before and after, so it cannot show a reload. This reference
    // turning empty does: the old checker was destroyed with its scene.
    const lv::Ref<PercentageChecker> before(g.engine.findObjectOfType<PercentageChecker>());
    g.engine.run(2);
    EXPECT_FALSE(before);
    EXPECT_EQ(g.engine.activeScene().buildIndex, 1);
    EXPECT_EQ(lv::Ref<PercentageChecker>(g.engine.findObjectOfType<PercentageChecker>())->percentage, 0);
    EXPECT_EQ(CanvasUiManager::Instance->thisLevelNo->text, "Level 1");
}

} // namespace
