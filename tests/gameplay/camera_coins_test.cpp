/*
 * Drives the follow camera, the guide arrow and the coin flights in a bare engine, one fixed frame
 * at a time. The camera tests change a preset or remove the target and measure the distance left
 * to the goal. The coin tests load a generated scene, start a flight with callbacks that write
 * time stamps into a record, and compare these with times worked out from distance and icon
 * number. Stamps use unscaled time, so they also hold while the game is paused. The effect and its
 * icons belong to the loaded scene and go when the next one is built.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gameplay/CameraFollow.h"
#include "gameplay/CollectAnimation.h"
#include "gameplay/DirectionnalArrow.h"
#include "platform/audio/audio_source.h"
#include "platform/core/core.h"
#include "platform/math/math.h"

using namespace game;
using namespace lv;

namespace {

constexpr float Frame = 1.0f / 60.0f;

// Rounds to the nearest whole frame, since a float quotient may land just under the count meant:
// 0.1 s is 6 frames and must not become 5.
void stepFor(Engine& engine, float seconds) {
    const int frames = static_cast<int>(std::lround(seconds / Frame));
    for (int i = 0; i < frames; ++i)
        engine.step();
}

// A camera following a mower that stands at `mowerAt`, settled on the 1.4 / 3.5 preset.
struct CameraRig {
    Engine engine;
    Vec3 mowerAt{2, 0.5f, 7};
    GameObject& mower = engine.createObject("Mower");
    GameObject& cameraObject = engine.createObject("Main Camera");
    CameraFollow& camera = cameraObject.addComponent<CameraFollow>();

    // The camera is placed on its goal before the first step and then given a second to come to
    // rest, so that later movement comes from what a test changes.
    CameraRig() {
        mower.transform().setPosition(mowerAt);
        camera.distance = 1.4f;
        camera.height = 3.5f;
        camera.smoothness = 0.3f;
        camera.camTarget = mower.transform();
        cameraObject.transform().setPosition(goal());
        stepFor(engine, 1.0f);
    }
    // The offset is along world axes and ignores the mower's rotation. With the first preset and
    // the mower at (2, 0.5, 7) the goal is (2, 4, 5.6).
    Vec3 goal() const { return mowerAt + Vec3(0, camera.height, -camera.distance); }
    Vec3 at() const { return cameraObject.transform().position(); }
};

} // namespace

// The panel and zone presets move the camera to their new offset smoothly, over about `smoothness`.
TEST(CameraCoins, CameraPresetsGlideToTheirOffsetOverAboutTheSmoothingTime) {
    struct Case {
        const char* setter;
        float distance;
        float height;
    };
    const Case cases[] = {
        {"upgrade panel opened", 1.23f, 0.95f},
        {"upgrade panel closed", 1.4f, 3.5f},
        {"CameraDown zone", 1.4f, 2.74f},
        {"CameraUp zone", 1.4f, 4.0f},
    };
    // One rig serves the four cases, so each glide begins where the last one ended; the order of
    // the table matters. Opening the panel, for example, goes from height 3.5 to 0.95 and distance
    // 1.4 to 1.23, a way of about 2.56.
    CameraRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setter);
        const Vec3 from = rig.at();
        rig.camera.distance = c.distance;
        rig.camera.height = c.height;
        const Vec3 to = rig.goal();
        const float way = glm::distance(from, to);
        ASSERT_GT(way, 0.1f);

        rig.engine.step();
        EXPECT_LT(glm::distance(from, rig.at()), 0.1f * way) << "no jump in the first frame";
        float previous = glm::distance(rig.at(), to);
        // One step was taken above and this loop takes 17 more, which makes 18 frames, or 0.3 s.
        // Stopping half a frame early keeps the rounding of the summed float from adding or losing
        // a step.
        for (float t = Frame; t < rig.camera.smoothness - Frame / 2; t += Frame) {
            rig.engine.step();
            const float left = glm::distance(rig.at(), to);
            EXPECT_LE(left, previous + 1e-5f) << "it only closes in";
            previous = left;
        }
        // The bounds are shares of the way, so they suit long and short glides alike. They are
        // wide because the smoothing time sets the pace of the approach and is not the moment of
        // arrival.
        const float coveredAtSmoothness = 1 - glm::distance(rig.at(), to) / way;
        EXPECT_GT(coveredAtSmoothness, 0.4f);
        EXPECT_LT(coveredAtSmoothness, 0.9f);
        stepFor(rig.engine, 4 * rig.camera.smoothness);
        EXPECT_LT(glm::distance(rig.at(), to), 0.02f * way);
        EXPECT_NEAR(rig.at().x, rig.mowerAt.x, 1e-4f) << "the camera stays straight behind the mower";
    }
}

// No target, a destroyed target or a switched-off follower: the camera stays where it is.
TEST(CameraCoins, WithoutATargetOrWhenSwitchedOffTheCameraStaysPut) {
    struct Case {
        const char* what;
        void (*apply)(CameraRig&);
    };
    const Case cases[] = {
        {"target never set", [](CameraRig& r) { r.camera.camTarget = nullptr; }},
        {"target destroyed", [](CameraRig& r) { destroy(r.mower); }},
        {"follower switched off (water)", [](CameraRig& r) { r.camera.setEnabled(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CameraRig rig;
        // Capturing starts after the rig has settled, so only messages caused by the case are
        // counted.
        LogCapture log;
        const Vec3 before = rig.at();
        c.apply(rig);
        rig.engine.step();
        // The step above lets the case take effect first. A mower that still exists is then moved,
        // so a camera still following it would leave its place; after the destroyed case there is
        // none to find.
        if (GameObject* m = rig.engine.find("Mower")) m->transform().setPosition(rig.mowerAt + Vec3(5, 0, 5));
        stepFor(rig.engine, 1.0f);
        EXPECT_EQ(rig.at(), before);
        EXPECT_EQ(log.count(LogLevel::Error), 0);
    }
}

// The guide arrow on the turning mower keeps looking at its target, in world space, while shown.
TEST(CameraCoins, TheGuideArrowLooksAtItsTargetWhileShown) {
    Engine engine;
    GameObject& sellPoint = engine.createObject("Sell Point");
    sellPoint.transform().setPosition({-6, 0, 8});
    GameObject& mower = engine.createObject("Mower");
    mower.transform().setPosition({1, 0, 2});
    // The parent is turned by 70 degrees, so an arrow that wrote its aim as a local rotation would
    // point elsewhere. From (1, 1, 2) to the target is (-7, -1, 6), only slightly downwards, which
    // leaves the up axis close to vertical.
    mower.transform().setEulerAngles({0, 70, 0});
    GameObject& arrow = engine.createObject("Arrow", &mower);
    arrow.transform().setLocalPosition({0, 1, 0});
    arrow.addComponent<DirectionnalArrow>().target = sellPoint.transform();

    engine.step();
    const Vec3 toTarget = glm::normalize(sellPoint.transform().position() - arrow.transform().position());
    EXPECT_LT(glm::distance(arrow.transform().forward(), toTarget), 1e-4f);
    EXPECT_GT(arrow.transform().up().y, 0.9f) << "world up stays up";

    arrow.setActive(false);
    const Quat hidden = arrow.transform().rotation();
    // The target jumps to the other side, so an arrow that still updated while hidden would turn
    // visibly. Its rotation must stay exactly the same.
    sellPoint.transform().setPosition({6, 0, -8});
    engine.step();
    EXPECT_EQ(arrow.transform().rotation(), hidden);
}

namespace {

struct Flight {
    std::vector<float> steps;       // onStep values, in call order
    std::vector<double> stepTimes;  // unscaled time of each onStep
    std::vector<double> completeAt; // unscaled time of each onComplete
};

// A source point with a template icon (an AudioSource clink) and the coin flight on it, in a scene.
struct CoinRig {
    Engine engine;
    Vec3 sourceAt{100, 200, 0};

    template <class Effect> Effect& build(Vec3 targetAt) {
        // The scene name comes from the current count, so repeated builds do not clash. The
        // builder runs when the scene loads, hence the copy of targetAt. The icon is created
        // before the effect is added, because the effect copies its first child into the pool. The
        // step after loading completes the change of scene before the effect is looked up.
        int index = engine.sceneList().add(fmt::format("Scene{}", engine.sceneList().count()),
                                           [this, targetAt](Scene& s) {
                                               GameObject& wallet = s.create("Wallet");
                                               wallet.transform().setPosition(targetAt);
                                               GameObject& source = s.create("Coins");
                                               source.transform().setPosition(sourceAt);
                                               GameObject& icon = s.create("Coin", &source);
                                               icon.addComponent<AudioSource>().clip = {"clink", 0.2f};
                                               source.addComponent<Effect>().target = wallet.transform();
                                           });
        engine.loadScene(index);
        engine.step();
        return *engine.find("Coins")->getComponent<Effect>();
    }
    // The callbacks keep a reference to the record, so it must outlive the flight. Overlapping
    // flights need a record each.
    template <class Effect> void collect(Effect& effect, Flight& flight) {
        effect.Collect([&] { flight.completeAt.push_back(Time::unscaledTime()); },
                       [&](float p) {
                           flight.steps.push_back(p);
                           flight.stepTimes.push_back(Time::unscaledTime());
                       });
    }
};

// Gives plain pointers for repeated reading; they are valid only while the effect's scene stays
// loaded.
std::vector<Transform*> icons(const std::vector<Ref<Transform>>& pool) {
    std::vector<Transform*> out;
    for (const Ref<Transform>& icon : pool)
        out.push_back(icon.get());
    return out;
}

int clinks(const Transform& icon) {
    return icon.gameObject().getComponent<AudioSource>()->playCount();
}

} // namespace

// Each class has its own instance and its own pool of `amount` icons, hidden until a flight.
TEST(CameraCoins, EachCoinClassBuildsItsOwnHiddenPoolAtWake) {
    CoinRig rig;
    CollectAnimation& a = rig.build<CollectAnimation>({0, 0, 0});
    EXPECT_EQ(CollectAnimation::instance.get(), &a);
    CollectAnimation1& b = rig.build<CollectAnimation1>({0, 0, 0});
    EXPECT_EQ(CollectAnimation1::instance.get(), &b);
    // Loading the second scene destroyed the first effect, and the static reference reads as empty
    // instead of dangling. The variable a must not be used from here on.
    EXPECT_FALSE(CollectAnimation::instance) << "the first scene's effect went with its scene";
    CollectAnimation2& c = rig.build<CollectAnimation2>({0, 0, 0});
    EXPECT_EQ(CollectAnimation2::instance.get(), &c);

    ASSERT_EQ(c.icons.size(), 10u);
    EXPECT_EQ(c.transform().childCount(), 11) << "the template and ten copies";
    EXPECT_FALSE(c.transform().child(0)->gameObject().activeSelf()) << "the template is hidden";
    for (Transform* icon : icons(c.icons)) {
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->parent(), &c.transform());
        EXPECT_FALSE(icon->gameObject().activeSelf());
        EXPECT_NE(icon->gameObject().getComponent<AudioSource>(), nullptr);
    }
}

// Scatter 0.1 s, then each icon flies distance / 2000 s, 0.05 s after the one before, and clinks at
// the target; the end step runs at duration + 0.1 + 0.05 n and hides them all.
TEST(CameraCoins, CoinsLeaveOneByOneArriveInOrderAndTheEndStepHidesThem) {
    struct Case {
        Vec3 offset;
        double duration;
    };
    // Duration is distance / 2000 in three dimensions: (600, 800, 0) is 1000 long and gives 0.5 s,
    // and 400 along z gives 0.2 s.
    const Case cases[] = {
        {{600, 800, 0}, 0.5}, // 1000 away: arrivals 0.6 .. 1.05, end 1.1
        {{0, 0, 0}, 0.0},     // at the source: every icon jumps when its delay ends
        {{0, 0, -400}, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        CoinRig rig;
        const Vec3 targetAt = rig.sourceAt + c.offset;
        CollectAnimation1& effect = rig.build<CollectAnimation1>(targetAt);
        const std::vector<Transform*> pool = icons(effect.icons);
        const size_t n = pool.size();
        ASSERT_EQ(n, 10u);

        Flight flight;
        const double t0 = Time::unscaledTime();
        rig.collect(effect, flight);
        std::vector<double> clinkedAt(n, -1);
        const double end = c.duration + 0.1 + 0.05 * static_cast<double>(n);
        while (Time::unscaledTime() < t0 + end + 0.2) {
            rig.engine.step();
            const double t = Time::unscaledTime() - t0;
            for (size_t i = 0; i < n; ++i) {
                // The first frame with a clink is kept as the arrival time, and the icon must be
                // at the target in that frame. The -1 marks an icon that has not arrived.
                if (clinkedAt[i] < 0 && clinks(*pool[i]) > 0) {
                    clinkedAt[i] = t;
                    EXPECT_LT(glm::distance(pool[i]->position(), targetAt), 1e-3f) << "icon " << i;
                }
                if (t + 1e-6 < end) {
                    EXPECT_TRUE(pool[i]->gameObject().activeSelf()) << "icon " << i << " at " << t;
                }
            }
            // Frame 6 ends the scatter. The last icon has 0.45 s still to wait, so it must be off
            // the source but within 10 of it.
            if (std::abs(t - 0.1) < 1e-6 && c.duration > 0) {
                EXPECT_LE(glm::distance(pool.back()->position(), rig.sourceAt), 10.0f + 1e-3f)
                    << "the last icon still waits inside the scatter ball";
                EXPECT_GT(glm::distance(pool.back()->position(), rig.sourceAt), 0.0f);
            }
        }

        ASSERT_EQ(flight.steps.size(), n);
        for (size_t i = 0; i < n; ++i) {
            const double expected = 0.1 + 0.05 * static_cast<double>(i) + c.duration;
            // The step value is the icon's index over the count, so it runs from 0 to 0.9 and does
            // not reach 1.
            EXPECT_FLOAT_EQ(flight.steps[i], static_cast<float>(i) / static_cast<float>(n));
            // The delays and durations are whole frames (0.05 s is 3, 0.1 s is 6), so half a frame
            // of tolerance pins the exact frame.
            EXPECT_NEAR(flight.stepTimes[i] - t0, expected, Frame / 2) << "icon " << i;
            EXPECT_NEAR(clinkedAt[i], expected, Frame / 2) << "icon " << i;
            EXPECT_EQ(clinks(*pool[i]), 1);
        }
        ASSERT_EQ(flight.completeAt.size(), 1u);
        EXPECT_NEAR(flight.completeAt[0] - t0, end, Frame / 2);
        for (Transform* icon : pool)
            EXPECT_FALSE(icon->gameObject().activeSelf());
    }
}

// The end step runs on unscaled time: with the game paused it still comes on time.
TEST(CameraCoins, WithTimePausedTheCoinEndStepStillRunsOnTime) {
    CoinRig rig;
    CollectAnimation& effect = rig.build<CollectAnimation>(rig.sourceAt + Vec3(1000, 0, 0));
    // Scaled time stands still from here, while stepping goes on advancing unscaled time. The end
    // step is due at 0.5 + 0.1 + 0.5 = 1.1 s, inside the 1.3 s stepped.
    Time::setTimeScale(0);
    Flight flight;
    const double t0 = Time::unscaledTime();
    rig.collect(effect, flight);
    stepFor(rig.engine, 1.3f);

    ASSERT_EQ(flight.completeAt.size(), 1u);
    EXPECT_NEAR(flight.completeAt[0] - t0, 1.1, Frame / 2);
    EXPECT_TRUE(flight.steps.empty()) << "the flights themselves stand still";
    for (Transform* icon : icons(effect.icons))
        EXPECT_FALSE(icon->gameObject().activeSelf());
}

// A second call 0.1 s later restarts the icons at the source; the first call's end step hides them
// while the second flight is still under way.
TEST(CameraCoins, ASecondCoinFlightIsCutShortByTheFirstOnesEndStep) {
    CoinRig rig;
    CollectAnimation1& effect = rig.build<CollectAnimation1>(rig.sourceAt + Vec3(1000, 0, 0));
    const std::vector<Transform*> pool = icons(effect.icons);
    Flight first, second;
    const double t0 = Time::unscaledTime();
    rig.collect(effect, first);
    stepFor(rig.engine, 0.1f);
    rig.collect(effect, second);
    // Checked before another step, so the second call itself must put the icons back, not the next
    // frame.
    for (Transform* icon : pool)
        EXPECT_EQ(icon->position(), rig.sourceAt) << "restarted at the source";

    stepFor(rig.engine, 1.0f); // t0 + 1.1
    ASSERT_EQ(first.completeAt.size(), 1u);
    EXPECT_NEAR(first.completeAt[0] - t0, 1.1, Frame / 2);
    EXPECT_TRUE(second.completeAt.empty());
    // The second flight began at 0.1, so its last icon is due at 0.1 + 0.1 + 0.45 + 0.5 = 1.15,
    // just after this moment.
    EXPECT_LT(second.steps.size(), pool.size()) << "the second flight has not ended yet";
    for (Transform* icon : pool)
        EXPECT_FALSE(icon->gameObject().activeSelf());

    // The second flight keeps its own end step, due 1.1 s after its own start, although its icons
    // are already hidden.
    stepFor(rig.engine, 0.15f);
    ASSERT_EQ(second.completeAt.size(), 1u);
    EXPECT_NEAR(second.completeAt[0] - t0, 1.2, Frame / 2);
}

// A scene load before the end step: the effect and its icons are gone, and the end step does nothing.
TEST(CameraCoins, ACoinFlightWhoseSceneWasLeftEndsQuietly) {
    CoinRig rig;
    CollectAnimation1& effect = rig.build<CollectAnimation1>(rig.sourceAt + Vec3(1000, 0, 0));
    Flight flight;
    rig.collect(effect, flight);
    // Leaving at 0.3 s comes before the first arrival at 0.6, so no step may be recorded. The
    // second after the reload passes the old end time of 1.1, where a leftover callback would
    // show.
    stepFor(rig.engine, 0.3f);
    LogCapture log;
    rig.build<CollectAnimation1>(rig.sourceAt); // the level is loaded again
    stepFor(rig.engine, 1.0f);
    EXPECT_TRUE(flight.completeAt.empty());
    EXPECT_TRUE(flight.steps.empty());
    EXPECT_EQ(log.count(LogLevel::Error), 0);
}
