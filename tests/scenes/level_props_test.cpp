// The props placed in the level: the mower's turning wheels, pick-ups it collects, the spinners, the
// scarecrow and its beacon, the countdown badge; the props' operations by name.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/PowerUp.h"
#include "frontend/Rotate.h"
#include "frontend/Round.h"
#include "frontend/TextUpdater.h"
#include "frontend/Timer.h"
#include "frontend/look.h"
#include "frontend/one.h"
#include "frontend/progres.h"
#include "platform/core/actions.h"
#include "platform/fx/fx.h"
#include "platform/ui/ui.h"
#include "scenes/actions.h"
#include "scenes/level_scene.h"
#include "scenes/skins.h"
#include "tests/support/scene_fixture.h"

using namespace game;

namespace {

// The level booted on a small field, with a finger on the stick.
struct PropsLevel : lvtest::SceneFixture {
    PropsLevel() {
        scenes::LevelSettings s;
        s.grassRows = 20;
        s.grassColumns = 10;
        boot(s);
    }
    lv::Transform& truck() const { return lv::Ref<lv::GameObject>(named("Truck"))->transform(); }
    // One frame with the stick pushed toward direction (world x, z); the first push touches down.
    void push(lv::Vec2 direction) {
        if (!touching)
            engine.input().pointerDown(StickBase);
        else
            engine.input().pointerMove(StickBase + glm::normalize(direction) * 60.0f);
        touching = true;
        engine.step();
    }
    void release() {
        if (touching) engine.input().pointerUp();
        touching = false;
        engine.step();
    }
    std::vector<lv::Quat> wheelTurns() const {
        std::vector<lv::Quat> out;
        for (Rotate* r : engine.findObjectsOfType<Rotate>())
            out.push_back(r->transform().localRotation());
        return out;
    }
    template <class T> int live() const { return static_cast<int>(engine.findObjectsOfType<T>(true).size()); }

    static constexpr lv::Vec2 StickBase{270, 240};
    bool touching = false;
};

float angleBetween(const lv::Quat& a, const lv::Quat& b) {
    return glm::degrees(2 * std::acos(std::min(1.0f, std::abs(glm::dot(a, b)))));
}

TEST(LevelProps, TheFourWheelsTurnOnlyWhileTheMowerDrives) {
    PropsLevel g;
    // Every skin has its four wheels; the shown skin's turn.
    ASSERT_EQ(g.live<Rotate>(), 4 * scenes::skins::count());
    ASSERT_EQ(g.engine.findObjectsOfType<Rotate>().size(), 4u);
    for (Rotate* r : g.engine.findObjectsOfType<Rotate>()) {
        // Each turns an axle holder of the mower's model that carries a tyre and a hub.
        const lv::Transform* frame = r->transform().parent();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->gameObject().name, "Frame");
        EXPECT_EQ(frame->parent()->parent()->parent(), &g.truck());
        EXPECT_TRUE(r->transform().find("Wheel"));
        EXPECT_TRUE(r->transform().find("Hub"));
    }
    const std::vector<lv::Quat> standing = g.wheelTurns();
    g.frames(30);
    for (size_t i = 0; i < standing.size(); ++i)
        EXPECT_LT(angleBetween(standing[i], g.wheelTurns()[i]), 1e-3f) << "a wheel turned standing";

    const lv::Vec3 from = g.truck().position();
    std::vector<lv::Quat> before = g.wheelTurns();
    for (int frame = 0; frame < 3; ++frame)
        g.push({0, 1});
    const std::vector<lv::Quat> after = g.wheelTurns();
    EXPECT_GT(g.truck().position().z, from.z);
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_GT(angleBetween(before[i], after[i]), 10.0f) << "wheel " << i;
        // About the axle only: the axle (local x) stays where it was.
        EXPECT_NEAR(glm::dot(after[i] * lv::Vec3(1, 0, 0), before[i] * lv::Vec3(1, 0, 0)), 1, 1e-4f);
    }

    g.release();
    before = g.wheelTurns();
    g.frames(10);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_LT(angleBetween(before[i], g.wheelTurns()[i]), 1e-3f) << "a wheel turned after the stop";
}

TEST(LevelProps, APickUpInTheFieldFiresWhenTheMowerDrivesOverIt) {
    PropsLevel g;
    const int pickUps = g.live<PowerUp>();
    ASSERT_EQ(pickUps, 3);
    // The mower stays "Truck"; its small collector carries "Player".
    EXPECT_EQ(lv::Ref<lv::GameObject>(g.named("Truck"))->tag, "Truck");
    lv::GameObject* collector = g.named("Collector");
    ASSERT_TRUE(collector);
    EXPECT_EQ(collector->tag, "Player");
    EXPECT_EQ(collector->transform().parent(), &g.truck());

    // The nearest pick-up stands straight ahead of the mower's start.
    lv::Ref<PowerUp> ahead;
    for (PowerUp* p : g.engine.findObjectsOfType<PowerUp>())
        if (!ahead || p->transform().position().z < ahead->transform().position().z) ahead = p;
    const lv::Vec3 spot = ahead->transform().position();
    EXPECT_NEAR(spot.x, g.truck().position().x, 0.01f);
    const size_t effectsBefore = g.engine.findObjectsOfType<lv::ParticleSystem>().size();
    for (int frame = 0; frame < 240 && ahead; ++frame)
        g.push({spot.x - g.truck().position().x, 1});
    EXPECT_FALSE(ahead) << "the pick-up was not collected";
    EXPECT_EQ(g.live<PowerUp>(), pickUps - 1);
    EXPECT_LT(g.truck().position().z, spot.z + 1.0f);
    // Its sparkle was made where it stood, and plays.
    int sparkles = 0;
    for (lv::ParticleSystem* p : g.engine.findObjectsOfType<lv::ParticleSystem>())
        if (p->gameObject().name.starts_with("PickUpSparkle") &&
            glm::distance(p->transform().position(), spot) < 1e-3f && p->playCount() > 0)
            ++sparkles;
    EXPECT_EQ(sparkles, 1);
    EXPECT_EQ(g.engine.findObjectsOfType<lv::ParticleSystem>().size(), effectsBefore + 1);
    EXPECT_EQ(g.log.count(lv::LogLevel::Error), 0);
}

TEST(LevelProps, SpinnersTurnAndTheScarecrowWatchesTheBeaconUntilItIsSwitchedOff) {
    PropsLevel g;
    // Windmill sails, two sprinklers and the three pick-ups' gems.
    std::vector<lv::Quat> before;
    for (Round* r : g.engine.findObjectsOfType<Round>())
        before.push_back(r->transform().localRotation());
    ASSERT_EQ(before.size(), 6u);
    g.frames(10);
    size_t i = 0;
    for (Round* r : g.engine.findObjectsOfType<Round>())
        EXPECT_GT(angleBetween(before[i++], r->transform().localRotation()), 5.0f) << r->gameObject().name;

    look* head = g.engine.findObjectOfType<look>();
    ASSERT_TRUE(head);
    ASSERT_TRUE(head->target);
    EXPECT_EQ(head->target->name, "cub");
    auto facing = [&] {
        const lv::Vec3 to =
            glm::normalize(head->target->transform().position() - head->transform().position());
        return glm::dot(head->transform().forward(), to);
    };
    EXPECT_GT(facing(), 0.999f);
    for (int frame = 0; frame < 40; ++frame)
        g.push({1, 1});
    g.release();
    EXPECT_GT(facing(), 0.999f) << "the head stopped following the mower";

    ASSERT_EQ(lv::Actions::run("one.gate", {}), "");
    EXPECT_FALSE(head->target->activeSelf());
}

TEST(LevelProps, TheCountdownBadgeCountsAndItsResetRunsByName) {
    PropsLevel g;
    ASSERT_TRUE(Timer::Instance);
    Timer& timer = *Timer::Instance;
    g.wait(1.5);
    EXPECT_EQ(timer.timerText->text, "3");
    EXPECT_NEAR(timer.fill->fillAmount(), timer.time / timer.max, 1e-6f);
    ASSERT_EQ(lv::Actions::run("Timer.smalltimereset", {}), "");
    EXPECT_EQ(timer.time, 5);
    g.frames(1);
    EXPECT_EQ(timer.timerText->text, "4");
}

} // namespace

namespace {

// The loading bar's operations by name, on a bar and its percentage text.
TEST(PropActions, TheBarAndItsTextRunByName) {
    lvtest::SceneFixture f;
    scenes::registerActions();
    lv::GameObject& bar = f.engine.createObject("LoadingBar");
    lv::Image& image = bar.addComponent<lv::Image>();
    image.filled = true;
    image.setFillAmount(0);
    progres& progress = bar.addComponent<progres>();
    progress.ProgressImage = image;
    progress.DefaultSpeed = 2;
    TextUpdater& label = f.engine.createObject("Percent").addComponent<TextUpdater>();
    label.Text = label.gameObject().addComponent<lv::Text>();
    f.frames(1);

    for (const char* name : {"progres.SetProgress", "TextUpdater.SetText"})
        EXPECT_EQ(lv::Actions::argumentOf(name), lv::ActionArg::Kind::Number) << name;
    lv::ActionArg half;
    half.kind = lv::ActionArg::Kind::Number;
    half.number = 0.5;
    ASSERT_EQ(lv::Actions::run("progres.SetProgress", half), "");
    f.wait(0.25); // half-way at the default speed of 2
    EXPECT_NEAR(image.fillAmount(), 0.25f, 0.02f);
    f.wait(0.5);
    EXPECT_FLOAT_EQ(image.fillAmount(), 0.5f);

    lv::ActionArg share;
    share.kind = lv::ActionArg::Kind::Number;
    share.number = 0.256;
    ASSERT_EQ(lv::Actions::run("TextUpdater.SetText", share), "");
    EXPECT_EQ(label.Text->text, "25.60%");
}

} // namespace
