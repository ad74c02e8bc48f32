// Tweens and delayed calls (suite Tween).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/core.h"
#include "platform/tween/tween.h"

namespace Tweens = lv::Tweens;
using lv::Ease;
using lv::Engine;
using lv::GameObject;
using lv::LogCapture;
using lv::LogLevel;
using lv::Transform;
using lv::Vec3;
namespace Time = lv::Time;

namespace {

constexpr float kDt = 1.0f / 60.0f;

// Frame numbers at which things happened, relative to the frame the test started them in.
struct Flight {
    // One entry for each arrival, where p is the icon's index divided by the number of icons: icon
    // 3 of 10 landing on frame 45 gives "0.3@45".
    std::vector<std::string> steps; // "p@frame"
    // Stays -1 until the delayed call that closes the flight has run.
    std::int64_t endFrame = -1;
    std::vector<Transform*> icons;
    // Starts true and is only ever cleared, so it also reads true when nothing has arrived. Check
    // the size of steps along with it.
    bool arrivedAtTarget = true;
};

struct Tween : ::testing::Test {
    // Held in an optional so that a test can destroy the engine halfway and see how tweens behave
    // with none.
    std::optional<Engine> engineHolder{std::in_place};
    // Bound to the engine inside the optional, so it must be declared after engineHolder and must
    // not be used once the holder is reset.
    Engine& engine = *engineHolder;
    std::int64_t t0 = 0;
    std::vector<std::string> log;

    // One frame has already passed when a test body starts, so frame numbers mean something only
    // relative to mark().
    void SetUp() override { engine.step(); }
    void TearDown() override {
        // Skipped when the test has destroyed the engine itself.
        if (engineHolder) Time::setTimeScale(1);
    }
    void mark() { t0 = engine.clock().frameCount; }
    std::int64_t frame() const { return engine.clock().frameCount - t0; }
    // The frame is read when the note is made, so a callback that calls this records the frame it
    // ran in, such as "first@6".
    void note(const std::string& what) { log.push_back(fmt::format("{}@{}", what, frame())); }
    Transform& make(const std::string& name, Vec3 at = Vec3(0), GameObject* parent = nullptr) {
        GameObject& o = engine.createObject(name, parent);
        // The position is local to the parent, not a world position.
        o.transform().setLocalPosition(at);
        return o.transform();
    }
    // Steps until pred holds (at most limit frames); the frame it held, or -1.
    template <class P> std::int64_t stepUntil(P pred, int limit = 1000) {
        // The predicate is tested after each step, never before the first one, so a condition that
        // already holds still costs a frame.
        for (int i = 0; i < limit; ++i) {
            engine.step();
            if (pred()) return frame();
        }
        return -1;
    }
};

void expectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Starts a tween in its update, as game code does, on the frame it is told to.
class Starter : public lv::Behaviour<Starter> {
public:
    std::function<void()> action;
    void update() override {
        // The action is taken out before it is called. It therefore runs once, and an action that
        // stores a new one leaves it in place for the next update.
        if (action) std::exchange(action, nullptr)();
    }
};

} // namespace

TEST_F(Tween, MoveLocalEasesOutQuadByDefaultAndCompletesOnceAtTheEnd) {
    Transform& t = make("A", {0, 0, 0});
    int completions = 0;
    mark();
    Tweens::moveLocal(t, {10, 0, 0}, 0.5f).onComplete([&] { ++completions; });
    EXPECT_EQ(Tweens::activeCount(), 1);
    engine.run(15); // half the time: OutQuad is at 0.75
    // OutQuad is 1 - (1 - t)². At t = 0.5 that gives 0.75, hence 7.5 of the 10 units.
    expectNear(t.localPosition(), {7.5f, 0, 0}, 1e-3f);
    engine.run(14);
    EXPECT_EQ(completions, 0);
    // At 29 of 30 frames the eased value is 1 - (1/30)², about 0.9989, so x is near 9.989 and
    // still short of the end.
    EXPECT_LT(t.localPosition().x, 10);
    engine.step(); // 30 frames = 0.5 s
    EXPECT_EQ(completions, 1);
    // Compared without a tolerance: a last value that kept the rounding of the interpolation would
    // fail here.
    EXPECT_EQ(t.localPosition(), Vec3(10, 0, 0)) << "the end value exactly";
    EXPECT_EQ(Tweens::activeCount(), 0);
    // Runs on past the end to catch a completion callback that fires a second time.
    engine.run(10);
    EXPECT_EQ(completions, 1);
}

TEST_F(Tween, EasesCanBeChosen) {
    Transform& a = make("Linear");
    Transform& b = make("InOut");
    Tweens::moveLocal(a, {1, 0, 0}, 1).setEase(Ease::Linear);
    Tweens::moveLocal(b, {1, 0, 0}, 1).setEase(Ease::InOutQuad);
    // A quarter of the second. Linear gives 0.25, and InOutQuad uses 2t² in its first half, giving
    // 0.125.
    engine.run(15);
    EXPECT_NEAR(a.localPosition().x, 0.25f, 1e-4f);
    EXPECT_NEAR(b.localPosition().x, 2 * 0.25f * 0.25f, 1e-4f);
    // Now 45 frames, t = 0.75. The second half of InOutQuad is 1 - 2(1 - t)², giving 0.875.
    engine.run(30);
    EXPECT_NEAR(a.localPosition().x, 0.75f, 1e-4f);
    EXPECT_NEAR(b.localPosition().x, 1 - 2 * 0.25f * 0.25f, 1e-4f);
}

TEST_F(Tween, MoveIsInWorldSpaceUnderAMovedAndTurnedParent) {
    Transform& parent = make("Parent", {100, 0, 0});
    // The quarter turn maps the parent's local z axis to world x, so a child at local (0, 0, 1)
    // stands at world (101, 0, 0). A move that mixed up the two spaces would miss both targets
    // below.
    parent.setRotation(lv::math::euler(0, 90, 0));
    Transform& child = make("Child", {0, 0, 1}, &parent.gameObject());
    Tweens::move(child, {0, 5, 0}, 0.1f).setEase(Ease::Linear);
    engine.run(6);
    expectNear(child.position(), {0, 5, 0});
    // Starts from wherever the world-space move left the child and takes its target in the
    // parent's space.
    Tweens::moveLocal(child, {0, 0, 1}, 0.1f);
    engine.run(6);
    expectNear(child.localPosition(), {0, 0, 1});
    expectNear(child.position(), {101, 0, 0});
}

TEST_F(Tween, StartValueIsReadWhenTheDelayHasPassed) {
    Transform& t = make("A", {0, 0, 0});
    mark();
    Tweens::moveLocal(t, {10, 0, 0}, 0.5f).setDelay(0.25f).setEase(Ease::Linear);
    engine.run(5);
    EXPECT_EQ(t.localPosition(), Vec3(0)) << "nothing moves during the delay";
    // Tells the two possible start values apart: read after the delay it is 4, read at creation it
    // would be 0.
    t.setLocalPosition({4, 0, 0}); // moved by someone else during the delay
    engine.run(10);                // 0.25 s: the delay has just passed
    expectNear(t.localPosition(), {4, 0, 0});
    engine.run(15); // half way
    // Half of the way from 4 to 10 is 7. A start value of 0 would give 5 here.
    expectNear(t.localPosition(), {7, 0, 0});
    // 15 frames of delay and 30 of movement make 45. The exact comparison with 10 works because
    // the end value is written exactly.
    EXPECT_EQ(stepUntil([&] { return t.localPosition().x == 10; }), 45);
}

TEST_F(Tween, DurationZeroJumpsToTheEndWhenTheDelayEnds) {
    Transform& t = make("A", {1, 1, 1});
    mark();
    bool completed = false;
    Tweens::move(t, {9, 9, 9}, 0).setDelay(0.1f).onComplete([&] { completed = true; });
    // Five frames are about 0.083 s, still inside the delay of 0.1 s, so neither the value nor the
    // callback may have changed anything.
    engine.run(5);
    EXPECT_EQ(t.position(), Vec3(1, 1, 1));
    EXPECT_FALSE(completed);
    engine.step(); // 6 frames: 0.1 s
    EXPECT_EQ(t.position(), Vec3(9, 9, 9));
    EXPECT_TRUE(completed);

    completed = false;
    mark();
    Tweens::move(t, {2, 2, 2}, 0).onComplete([&] { completed = true; });
    engine.step();
    EXPECT_TRUE(completed) << "no delay, no duration: the next advance";
    EXPECT_EQ(t.position(), Vec3(2, 2, 2));
}

TEST_F(Tween, ATweenWhoseTransformIsDestroyedEndsSilently) {
    GameObject& o = engine.createObject("Icon");
    bool completed = false;
    lv::Tween tw = Tweens::moveLocal(o.transform(), {5, 0, 0}, 0.2f).onComplete([&] { completed = true; });
    // Three of the tween's twelve frames, so it is in mid-flight when its object goes.
    engine.run(3);
    EXPECT_TRUE(tw.active());
    engine.destroy(o);
    engine.step(); // destroyed at the end of this frame
    EXPECT_FALSE(tw.active());
    EXPECT_EQ(Tweens::activeCount(), 0);
    // Well past the 0.2 s the tween would have needed, so a tween that had survived would have
    // reported its completion by now.
    engine.run(20);
    EXPECT_FALSE(completed);
}

TEST_F(Tween, DelayedCallRunsOnUnscaledTimeByDefault) {
    mark();
    Time::setTimeScale(0);
    Tweens::delayedCall(0.5f, [&] { note("unscaled"); });
    Tweens::delayedCall(
        0.5f, [&] { note("scaled"); }, false);
    // One frame short of 0.5 s. The time scale is 0, so only the call on unscaled time makes any
    // progress.
    engine.run(29);
    EXPECT_TRUE(log.empty());
    engine.step();
    EXPECT_EQ(log, std::vector<std::string>{"unscaled@30"});
    // Brings the count to frame 130 while the scaled call still has its whole 0.5 s to go.
    engine.run(100);
    EXPECT_EQ(log.size(), 1u) << "scaled time stands still";
    Time::setTimeScale(2);
    // At double speed 0.5 s of scaled time takes 0.25 s, or 15 frames: 130 + 15 = 145.
    engine.run(15);
    EXPECT_EQ(log.back(), "scaled@145");
    Time::setTimeScale(1);
}

TEST_F(Tween, MovesCanRunOnUnscaledTime) {
    Transform& t = make("A");
    Time::setTimeScale(0);
    // The setting is made after the tween has been created but before its first advance, so it
    // covers the whole duration.
    Tweens::moveLocal(t, {1, 0, 0}, 0.1f).setUnscaled(true);
    Transform& u = make("B");
    Tweens::moveLocal(u, {1, 0, 0}, 0.1f);
    engine.run(6);
    EXPECT_EQ(t.localPosition(), Vec3(1, 0, 0));
    EXPECT_EQ(u.localPosition(), Vec3(0));
    Time::setTimeScale(1);
}

TEST_F(Tween, KillEndsWithoutTheCallbackAndKillAllEndsEveryTween) {
    Transform& t = make("A");
    bool completed = false;
    lv::Tween tw = Tweens::moveLocal(t, {10, 0, 0}, 0.5f).onComplete([&] { completed = true; });
    engine.run(10);
    // The halfway position is kept to show that a kill leaves the value where it is, neither
    // jumping to the end nor going back to the start.
    Vec3 at = t.localPosition();
    tw.kill();
    EXPECT_FALSE(tw.active());
    engine.run(40);
    EXPECT_FALSE(completed);
    EXPECT_EQ(t.localPosition(), at);
    tw.kill(); // twice is harmless
    // A handle that never had a tween must answer like one whose tween has ended.
    lv::Tween empty;
    EXPECT_FALSE(empty.active());
    empty.kill();

    int calls = 0;
    for (int i = 0; i < 5; ++i)
        Tweens::delayedCall(0.1f, [&] { ++calls; });
    Tweens::moveLocal(t, {0, 0, 0}, 1);
    // Delayed calls and moves share one count: 5 + 1.
    EXPECT_EQ(Tweens::activeCount(), 6);
    Tweens::killAll();
    EXPECT_EQ(Tweens::activeCount(), 0);
    // Lasts as long as the longest of the six. Had the move survived, it would have carried the
    // transform from its old position to 0.
    engine.run(60);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(t.localPosition(), at);
}

TEST_F(Tween, SameFrameCompletionsRunInCreationOrder) {
    Transform& a = make("A");
    Transform& b = make("B");
    mark();
    // All end at 0.1 s, by different roads.
    Tweens::delayedCall(
        0.1f, [&] { note("call"); }, false);
    Tweens::moveLocal(a, {1, 0, 0}, 0.1f).onComplete([&] { note("a"); });
    Tweens::moveLocal(b, {1, 0, 0}, 0).setDelay(0.1f).onComplete([&] { note("b"); });
    // 3 frames of delay and 3 of movement, so it is due on frame 6 like the others. It overlaps
    // the second half of the other move on the same transform.
    Tweens::move(a, {2, 0, 0}, 0.05f).setDelay(0.05f).onComplete([&] { note("a2"); });
    Tweens::delayedCall(0.1f, [&] { note("unscaled"); });
    engine.run(6);
    // The order follows creation alone: neither the kind of tween, nor its delay, nor the clock it
    // runs on changes it.
    EXPECT_EQ(log, (std::vector<std::string>{"call@6", "a@6", "b@6", "a2@6", "unscaled@6"}));
    EXPECT_EQ(a.position(), Vec3(2, 0, 0)) << "the later tween of the same transform writes last";
}

TEST_F(Tween, CallbacksMayStartAndKillTweensWhileTweensAdvance) {
    Transform& t = make("A");
    mark();
    // Declared before the first callback, which captures it by reference, and filled in only after
    // that callback has been created.
    lv::Tween victim;
    Tweens::delayedCall(0.1f, [&] {
        note("first");
        // The victim is due in this very frame but was created later, so it has not run yet and
        // this kill must still stop it.
        victim.kill();
        // A chain: starts now, counts from this frame.
        Tweens::moveLocal(t, {3, 0, 0}, 0.1f).onComplete([&] { note("chained"); });
        for (int i = 0; i < 100; ++i) // enough to make the list grow while it is walked
            Tweens::delayedCall(1, [] {});
    });
    victim = Tweens::delayedCall(0.1f, [&] { note("victim"); });
    engine.run(12);
    // The chained move starts on frame 6 and takes 6 frames, so it ends on frame 12. The time of
    // the frame it was started in does not count towards it.
    EXPECT_EQ(log, (std::vector<std::string>{"first@6", "chained@12"}));
    EXPECT_EQ(t.localPosition(), Vec3(3, 0, 0));
    // The hundred one-second calls are still waiting at frame 12.
    Tweens::killAll();
}

TEST_F(Tween, KillAllFromACallbackStopsTheRestOfTheFrame) {
    mark();
    Tweens::delayedCall(0.1f, [&] {
        note("first");
        Tweens::killAll();
    });
    Tweens::delayedCall(0.1f, [&] { note("second"); });
    engine.run(10);
    // Both calls are due on frame 6. The second must stay silent although the walk that would have
    // reached it had already begun.
    EXPECT_EQ(log, std::vector<std::string>{"first@6"});
    EXPECT_EQ(Tweens::activeCount(), 0);
}

TEST_F(Tween, ATweenStartedInAnUpdateCountsFromThatFrame) {
    Transform& t = make("A");
    Starter& s = engine.createObject("Starter").addComponent<Starter>();
    engine.run(3);
    mark();
    s.action = [&] {
        // This callback runs long after the outer lambda has been taken out of the action and
        // destroyed, so it may refer to the fixture but not to locals of that lambda.
        Tweens::moveLocal(t, {1, 0, 0}, 0.5f).setDelay(0.1f).onComplete([&] { note("done"); });
    };
    engine.run(40);
    // Started in frame 1 (its update); 0.6 s later is frame 1 + 36.
    EXPECT_EQ(log, std::vector<std::string>{"done@37"});
}

TEST_F(Tween, AnExceptionInACallbackIsLoggedAndTheRestGoOn) {
    LogCapture capture;
    mark();
    // The exception must stay within this one callback. If it left the walk over the tweens, the
    // call below, due in the same frame, would be lost.
    Tweens::delayedCall(0.1f, [] { throw std::runtime_error("boom"); });
    Tweens::delayedCall(0.1f, [&] { note("after"); });
    engine.run(6);
    EXPECT_TRUE(capture.contains("boom", LogLevel::Error));
    EXPECT_EQ(log, std::vector<std::string>{"after@6"});
}

TEST_F(Tween, TweensBelongToTheEngineTheyWereStartedIn) {
    Tweens::delayedCall(1, [] {});
    EXPECT_EQ(Tweens::activeCount(), 1);
    {
        Engine other;
        // The count is that of the current engine, and the newest one is current while it lives.
        // The first engine's call is therefore out of sight here.
        EXPECT_EQ(Tweens::activeCount(), 0);
        bool ran = false;
        Tweens::delayedCall(0, [&] { ran = true; });
        EXPECT_EQ(Tweens::activeCount(), 1);
        engine.step(); // the first engine's frame does not advance the other's tweens
        EXPECT_FALSE(ran);
        other.step();
        EXPECT_TRUE(ran);
        // Left pending on purpose: it ends with its engine and must not turn up in the count
        // below.
        lv::Tween left = Tweens::delayedCall(5, [] {});
        EXPECT_TRUE(left.active());
    }
    EXPECT_EQ(Tweens::activeCount(), 1);
}

TEST_F(Tween, AHandleMayOutliveItsEngine) {
    lv::Tween kept;
    {
        Engine e;
        GameObject& o = e.createObject("A");
        // The handle lives in the outer scope, while the tween and the transform belong to the
        // inner engine.
        kept = Tweens::moveLocal(o.transform(), {1, 0, 0}, 1);
        EXPECT_TRUE(kept.active());
    }
    EXPECT_FALSE(kept.active());
    kept.kill();
    // On a handle whose engine is gone the setters must do nothing and still return something to
    // chain on.
    kept.setDelay(1).setEase(Ease::Linear);
}

TEST_F(Tween, StartingATweenWithoutAnEngineThrows) {
    // From here on the fixture's engine reference refers to a destroyed object, so the lines below
    // use only the static functions.
    engineHolder.reset();
    ASSERT_EQ(Engine::current(), nullptr);
    // Starting needs an engine and throws without one, while counting and killing below treat the
    // lack of one as having no tweens.
    EXPECT_THROW(Tweens::delayedCall(1, [] {}), std::logic_error);
    EXPECT_EQ(Tweens::activeCount(), 0);
    Tweens::killAll();
}

// ---------------------------------------------------------------- the coin flight's use

namespace {

// The coin flight on bare tweens: 10 icons scatter for 0.1 s, then fly one after another.
void collect(Engine& engine, Transform& source, Transform& target, Flight& f, std::int64_t t0) {
    const int n = static_cast<int>(f.icons.size());
    // Flight at 2000 units a second: 1000 units take 0.5 s. With source and target at the same
    // place it is 0, and each flight becomes a jump.
    const float duration = glm::distance(source.position(), target.position()) / 2000.0f;
    for (int i = 0; i < n; ++i) {
        Transform& icon = *f.icons[static_cast<size_t>(i)];
        icon.gameObject().setActive(true);
        // The icons are children of the source, so local zero is the source point. This also
        // brings back icons left elsewhere by an earlier flight.
        icon.setLocalPosition(Vec3(0));
        Vec3 scatter(lv::Random::range(-1.0f, 1.0f), lv::Random::range(-1.0f, 1.0f), 0);
        // Each icon drifts to a random spot within 10 units on either axis and waits there until
        // its flight starts.
        Tweens::moveLocal(icon, scatter * 10.0f, 0.1f);
        const float p = static_cast<float>(i) / static_cast<float>(n);
        // Icon 0 leaves as the scatter ends at 0.1 s, and each further icon 0.05 s later. The
        // callback holds references to the flight and the icon, so both must live until the tween
        // has ended or been killed.
        Tweens::move(icon, target.position(), duration)
            .setDelay(0.1f + 0.05f * static_cast<float>(i))
            .onComplete([&engine, &f, &icon, &target, p, t0] {
                if (glm::distance(icon.position(), target.position()) > 1e-3f) f.arrivedAtTarget = false;
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.1f@%lld", p,
                              static_cast<long long>(engine.clock().frameCount - t0));
                f.steps.push_back(buf);
            });
    }
    // Due 0.05 s after the last arrival. It keeps the default unscaled clock while the moves
    // follow game time, so the two drift apart when the time scale is not 1.
    Tweens::delayedCall(duration + 0.1f + 0.05f * static_cast<float>(n), [&engine, &f, t0] {
        f.endFrame = engine.clock().frameCount - t0;
        for (Transform* icon : f.icons)
            icon->gameObject().setActive(false);
    });
}

// A canvas with the source point, its ten icons and the wallet.
struct Canvas {
    Transform* source = nullptr;
    Transform* target = nullptr;
};

// Builds the canvas with the wallet at targetAt, counts frames from here and starts the flight.
Canvas startFlight(Tween& fx, Flight& flight, Vec3 targetAt) {
    GameObject& canvas = fx.engine.createObject("Canvas");
    Canvas c{&fx.make("Source", {100, 200, 0}, &canvas), &fx.make("Wallet", targetAt, &canvas)};
    for (int i = 0; i < 10; ++i) {
        Transform& icon = fx.make(fmt::format("Coin{}", i), Vec3(0), &c.source->gameObject());
        // Hidden at first; starting the flight is what shows them.
        icon.gameObject().setActive(false);
        flight.icons.push_back(&icon);
    }
    // Must come before the flight starts, because the start frame is handed to its callbacks by
    // value.
    fx.mark();
    collect(fx.engine, *c.source, *c.target, flight, fx.t0);
    return c;
}

} // namespace

TEST_F(Tween, CoinFlightIconsArriveInOrderFiftyMillisecondsApartAndTheEndStepFollows) {
    Flight flight;
    startFlight(*this, flight, {1100, 200, 0}); // 1000 units: 0.5 s of flight
    engine.run(70);
    // Icon i arrives at 0.1 + 0.05 i + 0.5 s: frames 36, 39, ..., 63; the end step at 1.1 s = frame 66.
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) {
        char buf[32];
        // Builds "0.0@36" up to "0.9@63", in the same format that the flight's callbacks use.
        std::snprintf(buf, sizeof buf, "%.1f@%d", i / 10.0, 36 + 3 * i);
        expected.push_back(buf);
    }
    EXPECT_EQ(flight.steps, expected);
    EXPECT_EQ(flight.endFrame, 66);
    EXPECT_TRUE(flight.arrivedAtTarget);
    for (Transform* icon : flight.icons)
        EXPECT_FALSE(icon->gameObject().activeSelf());
    EXPECT_EQ(Tweens::activeCount(), 0);
}

TEST_F(Tween, CoinFlightATargetAtTheSourceJumpsEachIconWhenItsDelayEnds) {
    Flight flight;
    startFlight(*this, flight, {100, 200, 0});
    engine.run(40);
    // An assert rather than an expectation, since the lines below read elements that would not
    // exist in an empty list.
    ASSERT_EQ(flight.steps.size(), 10u);
    // With no flight time icon i lands at 0.1 + 0.05 i s, which is frame 6 + 3i: 6, 9 and so on up
    // to 33.
    EXPECT_EQ(flight.steps.front(), "0.0@6");
    EXPECT_EQ(flight.steps[1], "0.1@9");
    EXPECT_EQ(flight.steps.back(), "0.9@33");
    EXPECT_EQ(flight.endFrame, 36); // 0 + 0.1 + 0.5 s
}

TEST_F(Tween, CoinFlightWithTimePausedTheEndStepStillRunsOnTime) {
    Flight flight;
    Time::setTimeScale(0);
    startFlight(*this, flight, {1100, 200, 0});
    engine.run(70);
    EXPECT_TRUE(flight.steps.empty()) << "the moves run on game time";
    EXPECT_EQ(flight.endFrame, 66);
    for (Transform* icon : flight.icons)
        EXPECT_EQ(icon->localPosition(), Vec3(0));
    Time::setTimeScale(1);
    // The moves never got going and their callbacks refer to the flight, a local of this test, so
    // they are ended while it still exists.
    Tweens::killAll();
}

TEST_F(Tween, CoinFlightASecondSaleRestartsTheIconsAndTheFirstEndStepHidesThem) {
    Flight flight;
    const Canvas canvas = startFlight(*this, flight, {1100, 200, 0});
    engine.run(6); // 0.1 s later
    Flight second;
    // Both flights drive the same ten transforms, so two sets of moves write to each icon.
    second.icons = flight.icons;
    // The start frame is still the first sale's, so the second flight's frames all read 6 higher
    // than they would alone.
    collect(engine, *canvas.source, *canvas.target, second, t0);
    engine.run(70);
    EXPECT_EQ(flight.endFrame, 66);
    EXPECT_EQ(second.endFrame, 72);
    // The first sale's moves were not stopped: each icon hears both flights' arrivals.
    EXPECT_EQ(flight.steps.size(), 10u);
    EXPECT_EQ(second.steps.size(), 10u);
    // 63 + 6. The first end step hid the icons on frame 66, so this arrival also shows that a move
    // goes on while its object is inactive.
    EXPECT_EQ(second.steps.back(), "0.9@69");
}

namespace {
// Reports contacts after late updates, as the physics system does; a contact starts the first tween.
struct ContactLikeSystem : lv::EngineSystem {
    explicit ContactLikeSystem(Engine&) {}
    std::function<void()> onReport;
    void afterLateUpdate() override {
        // Reports once: the callback is taken out before it runs, so later frames find nothing to
        // call.
        if (onReport) std::exchange(onReport, nullptr)();
    }
};
// Its count shows whether a system placed after the reporting one still gets its call once in each
// frame.
struct AnotherSystem : lv::EngineSystem {
    explicit AnotherSystem(Engine&) {}
    int frames = 0;
    void afterLateUpdate() override { ++frames; }
};
} // namespace

TEST_F(Tween, TheFirstTweenMayBeStartedFromAnotherSystemsReport) {
    // The coin flight's first tween comes from the sell point's trigger contact, reported by the physics
    // system: the tween system is made while the engine walks its systems.
    Transform& t = make("Coin");
    auto& contacts = engine.system<ContactLikeSystem>();
    mark();
    contacts.onReport = [&] { Tweens::moveLocal(t, {1, 0, 0}, 0.1f).onComplete([&] { note("arrived"); }); };
    engine.run(10);
    // The report comes in frame 1 after the late updates, and 0.1 s is 6 frames, so the arrival is
    // on frame 7. An advance in the starting frame itself would make it 6.
    EXPECT_EQ(log, std::vector<std::string>{"arrived@7"});
}

// A system's report may create a system while the engine walks them (caught by AddressSanitizer when
// the list grows under the walk).
TEST_F(Tween, TheFirstTweenMayBeStartedFromAReportWithAnotherSystemAfterIt) {
    Transform& t = make("Coin");
    auto& contacts = engine.system<ContactLikeSystem>();
    // Requested after the contact system, so that the walk still has a system to visit when the
    // report adds the tween system.
    auto& another = engine.system<AnotherSystem>();
    mark();
    contacts.onReport = [&] { Tweens::moveLocal(t, {1, 0, 0}, 0.1f).onComplete([&] { note("arrived"); }); };
    engine.run(10);
    EXPECT_EQ(log, std::vector<std::string>{"arrived@7"});
    // One call for each of the ten frames: growing the list in frame 1 neither skips this system
    // nor visits it twice.
    EXPECT_EQ(another.frames, 10);
}
