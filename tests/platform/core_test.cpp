/*
 * Drives a real engine by hand, frame by frame, and checks what runs, in which order and in which
 * frame: component callbacks, timers, routines, scene loads, destruction, copies and input. Test
 * components append a line to the shared list `calls`, which the fixture empties before each of
 * its tests and many tests empty again just before the part they look at. Comparing the whole list
 * also catches a call too many. A step without an argument lasts 1/60 s, and the expected frame
 * numbers follow from that. Loads and destructions take effect within a step, so a test asks,
 * steps and then looks.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/core.h"

using namespace lv;

namespace {

// One list for all components, so it shows the order of calls across objects and not just within
// one.
std::vector<std::string> calls;

// Writes every callback it receives as "<label>.<callback>".
class Probe : public Behaviour<Probe> {
public:
    std::string label;
    // The default label lets a Probe be made without arguments, as the check of frameCallbacks
    // does.
    explicit Probe(std::string l = "") : label(std::move(l)) {}
    void awake() override { calls.push_back(label + ".awake"); }
    void onEnable() override { calls.push_back(label + ".onEnable"); }
    void start() override { calls.push_back(label + ".start"); }
    void update() override { calls.push_back(label + ".update"); }
    void lateUpdate() override { calls.push_back(label + ".lateUpdate"); }
    void onDisable() override { calls.push_back(label + ".onDisable"); }
    void onDestroy() override { calls.push_back(label + ".onDestroy"); }
    // Not an engine callback: tests hand it to invoke and invokeRepeating. The frame number in the
    // line tells when a timer fired.
    void tick() { calls.push_back(fmt::format("{}.tick@{}", label, Time::frameCount())); }
};

// A small scene fixture: an engine with a scene list whose scenes a test builds in a lambda.
struct CoreTest : ::testing::Test {
    // Each test gets a new fixture and so an engine of its own, with no scenes, objects or timers
    // left from another.
    Engine engine;
    // `calls` is global and outlives the fixture, so lines of an earlier test would otherwise
    // still be in it.
    void SetUp() override { calls.clear(); }
    // Returns the scene's build index, which loadScene takes.
    int addScene(std::string name, SceneBuilder builder) { return engine.sceneList().add(name, builder); }
    // loadScene only asks for the load; the step carries it out and then runs the scene's first
    // frame, so starts and updates are in `calls` on return.
    void load(int index) {
        engine.loadScene(index);
        engine.step();
    }
    // Position of the first matching line, or -1 if the call never came.
    static int indexOf(const std::string& call) {
        auto it = std::find(calls.begin(), calls.end(), call);
        return it == calls.end() ? -1 : static_cast<int>(it - calls.begin());
    }
};

} // namespace

TEST_F(CoreTest, SceneLoadWakesAllBeforeAnyStartsAndStartsBeforeFirstUpdate) {
    int level = addScene("Level", [](Scene& s) {
        s.create("A").addComponent<Probe>("a");
        GameObject& b = s.create("B");
        b.addComponent<Probe>("b");
        s.create("Hidden").setActive(false);
        s.engine().find("Hidden"); // building must not wake anything
    });
    engine.loadScene(level);
    EXPECT_TRUE(calls.empty()) << "a load takes effect at the next frame";
    engine.step();
    // Awake and onEnable come as a pair for each component, in creation order. The later phases
    // each go through all components before the next phase begins.
    std::vector<std::string> expected = {"a.awake", "a.onEnable", "b.awake",  "b.onEnable",   "a.start",
                                         "b.start", "a.update",   "b.update", "a.lateUpdate", "b.lateUpdate"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(engine.activeScene().name, "Level");
    EXPECT_EQ(engine.activeScene().buildIndex, level);
}

TEST_F(CoreTest, InactiveObjectWakesWhenFirstActivatedAndComponentsAddedMidFrameStartNextFrame) {
    GameObject& hidden = engine.createObject("Hidden");
    // Hidden before the component is added, as adding one to an active object would wake it.
    hidden.setActive(false);
    hidden.addComponent<Probe>("h");
    engine.step();
    EXPECT_TRUE(calls.empty());
    hidden.setActive(true);
    // Activation wakes the component within the call, with no step in between; start waits for the
    // next frame.
    EXPECT_EQ(calls, (std::vector<std::string>{"h.awake", "h.onEnable"}));
    engine.step();
    EXPECT_EQ(calls.back(), "h.lateUpdate");
    EXPECT_LT(indexOf("h.start"), indexOf("h.update"));

    calls.clear();
    hidden.setActive(false);
    engine.step();
    // Hiding runs onDisable at once, and the following frame brings no update.
    EXPECT_EQ(calls, std::vector<std::string>{"h.onDisable"});
    calls.clear();
    // Shown and disabled again between two frames: both callbacks run on the spot, but awake does
    // not run a second time and the step finds nothing to update.
    auto& probe = *hidden.getComponent<Probe>();
    hidden.setActive(true);
    probe.setEnabled(false);
    engine.step();
    EXPECT_EQ(calls, (std::vector<std::string>{"h.onEnable", "h.onDisable"})) << "start and awake run once";
}

TEST_F(CoreTest, ChildActivityFollowsParent) {
    GameObject& parent = engine.createObject("Parent");
    GameObject& child = engine.createObject("Child", &parent);
    parent.setActive(false);
    // The child's own flag stays as it was; what the parent changes is the combined state, and
    // that is what find goes by.
    EXPECT_TRUE(child.activeSelf());
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_EQ(engine.find("Child"), nullptr);
    parent.setActive(true);
    EXPECT_EQ(engine.find("Child"), &child);
}

TEST_F(CoreTest, LoadTakesEffectNextFrameAndSurvivorsKeepTheirTimers) {
    int first = addScene("First", [](Scene& s) {
        GameObject& keeper = s.create("Keeper");
        keeper.addComponent<Probe>("keep");
        // Marked while the scene is still being built, which is enough to carry the object over
        // the next load.
        s.engine().dontDestroyOnLoad(keeper);
        s.create("Local").addComponent<Probe>("local");
    });
    int second = addScene("Second", [](Scene& s) { s.create("Other"); });
    load(first);
    Ref<GameObject> local = engine.find("Local");
    Probe& keeper = *engine.find("Keeper")->getComponent<Probe>();
    // The survivor gets a repeating timer and the doomed object a single one. The single one is
    // due in 0.05 s, three frames away, and its object goes in the very next frame, so it must
    // never fire.
    keeper.invokeRepeating(&Probe::tick, 0.05f, 0.05f);
    engine.find("Local")->getComponent<Probe>()->invoke(&Probe::tick, 0.05f);

    engine.loadScene(second);
    EXPECT_TRUE(local) << "still there until the next frame";
    // Emptied before the step that swaps the scenes, so that local.onDestroy is caught in it.
    calls.clear();
    engine.step();
    EXPECT_FALSE(local);
    EXPECT_NE(indexOf("local.onDestroy"), -1);
    EXPECT_EQ(engine.activeScene().name, "Second");
    ASSERT_NE(engine.find("Keeper"), nullptr);
    // With the loading frame that makes 7 frames or about 0.117 s, enough for the ticks due at
    // 0.05 and 0.10 s.
    engine.run(6);
    int keeperTicks = static_cast<int>(
        std::count_if(calls.begin(), calls.end(), [](auto& c) { return c.rfind("keep.tick", 0) == 0; }));
    EXPECT_GE(keeperTicks, 2);
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(), [](auto& c) { return c.rfind("local.tick", 0) == 0; }), 0);
}

TEST_F(CoreTest, TimersFireOnScaledTimeRepeatAndCancel) {
    Probe& p = engine.createObject("P").addComponent<Probe>("p");
    engine.step();                                // frame 1, t = 1/60
    p.invoke(&Probe::tick, 0.1f);                 // due at frame 7
    p.invokeRepeating(&Probe::tick, 0.1f, 0.05f); // frames 7, 10, 13, ...
    calls.clear();
    engine.run(12); // to frame 13
    std::vector<std::string> ticks;
    // The probe's updates fill the list too, so the ticks are picked out first.
    for (auto& c : calls)
        if (c.find(".tick") != std::string::npos) ticks.push_back(c);
    // Frame 7 shows two ticks because the single timer and the repeating one are both due 0.1 s,
    // six frames, after frame 1. The repeats follow three frames apart.
    EXPECT_EQ(ticks, (std::vector<std::string>{"p.tick@7", "p.tick@7", "p.tick@10", "p.tick@13"}));
    EXPECT_TRUE(p.isInvoking());
    // The single timer has fired by now, so it is the repeating one that this ends.
    p.cancelInvoke();
    EXPECT_FALSE(p.isInvoking());
    calls.clear();
    engine.run(10);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](auto& c) { return c.find("tick") != std::string::npos; }),
              0);

    // Time scale 0 holds scaled timers.
    p.invoke(&Probe::tick, 0.01f);
    // Time stands still, so even a delay shorter than one frame never comes due. Back at scale 1,
    // a single frame of 1/60 s passes the 0.01 s.
    Time::setTimeScale(0);
    engine.run(5);
    EXPECT_TRUE(p.isInvoking());
    Time::setTimeScale(1);
    engine.run(1);
    EXPECT_FALSE(p.isInvoking());
}

// A long frame is no excuse to skip ticks: each interval it spans runs, and the next tick stays on
// the grid of due times.
TEST_F(CoreTest, ARepeatingTimerTicksForEveryIntervalALongFramePassed) {
    Probe& p = engine.createObject("P").addComponent<Probe>("p");
    engine.step();
    p.invokeRepeating(&Probe::tick, 0.1f, 0.1f);
    calls.clear();
    // One frame of a whole second passes the due times 0.1, 0.2 and so on up to 1.0, the last one
    // included.
    engine.step(1.0);
    auto ticks = [] {
        return std::count_if(calls.begin(), calls.end(), [](auto& c) { return c.rfind("p.tick", 0) == 0; });
    };
    EXPECT_EQ(ticks(), 10) << "one tick for each 0.1 s of the frame";
    // Now 1.05 s after the timer was set. The next tick stays due at 1.1 s and is not counted from
    // the end of the long frame, so nothing runs yet.
    engine.step(0.05);
    EXPECT_EQ(ticks(), 10);
    engine.step(0.05);
    EXPECT_EQ(ticks(), 11) << "due 1.1 s after it was set";
}

// Timers of different components due at the same moment run in the order they were set, whatever the
// components' order; a repeating one keeps its place at its next tick.
TEST_F(CoreTest, TimersDueTogetherOnDifferentComponentsRunInTheOrderTheyWereSet) {
    Probe& a = engine.createObject("A").addComponent<Probe>("a");
    Probe& b = engine.createObject("B").addComponent<Probe>("b");
    Probe& c = engine.createObject("C").addComponent<Probe>("c");
    engine.step();
    // The components were created A, B, C but their timers are set C, A, B, so the two orders can
    // be told apart.
    c.invokeRepeating(&Probe::tick, 0.1f, 0.1f);
    a.invoke(&Probe::tick, 0.1f);
    b.invokeRepeating(&Probe::tick, 0.1f, 0.1f);
    calls.clear();
    engine.run(12);
    std::vector<std::string> ticks;
    for (auto& call : calls)
        if (call.find(".tick") != std::string::npos) ticks.push_back(call);
    // At frame 13 the single timer of A is gone, and C still comes before B although both have
    // been set for a new due time since.
    EXPECT_EQ(ticks,
              (std::vector<std::string>{"c.tick@7", "a.tick@7", "b.tick@7", "c.tick@13", "b.tick@13"}));
}

// The listeners see the new scene woken and enabled, and nothing of it started yet.
TEST_F(CoreTest, SceneLoadedListenersAreToldAfterTheWakeAndBeforeAnyStart) {
    int level = addScene("Level", [](Scene& s) { s.create("A").addComponent<Probe>("a"); });
    // find sees active objects only, so "with A" shows that the scene is in place when the
    // listener is told.
    engine.sceneLoaded.add([this](const SceneInfo& info) {
        calls.push_back("loaded " + info.name + (engine.find("A") ? " with A" : " without A"));
    });
    load(level);
    EXPECT_EQ(calls, (std::vector<std::string>{"a.awake", "a.onEnable", "loaded Level with A", "a.start",
                                               "a.update", "a.lateUpdate"}));
}

namespace {
// Starts one routine from its first update: it notes the frame, waits one frame, notes the frame again.
class FrameWaiter : public Behaviour<FrameWaiter> {
public:
    std::vector<std::int64_t> frames;
    void update() override {
        // startRoutine runs the routine up to its first wait before it returns, so the first frame
        // number is noted within this update. The flag keeps later updates from starting another.
        if (!started_) startRoutine(waitOneFrame());
        started_ = true;
    }

private:
    // A member routine reaches `frames` through its component, so it must not run on after the
    // component is gone.
    Routine waitOneFrame() {
        frames.push_back(Time::frameCount());
        co_await NextFrame{};
        frames.push_back(Time::frameCount());
    }
    bool started_ = false;
};
} // namespace

TEST_F(CoreTest, ARoutineStartedInAnUpdateThatWaitsAFrameResumesInTheNextFrame) {
    FrameWaiter& w = engine.createObject("W").addComponent<FrameWaiter>();
    engine.step();
    ASSERT_EQ(w.frames.size(), 1u) << "runs at once to its wait";
    engine.step();
    ASSERT_EQ(w.frames.size(), 2u);
    // A difference of 0 would mean that the pass which resumes waiting routines picked up one
    // begun earlier in the same frame.
    EXPECT_EQ(w.frames[1], w.frames[0] + 1) << "resumed in the frame it was started in";
}

namespace {
// The pointers are copied into the routine's frame, but what they point to must outlive it.
// `counter` goes up at the start and after each wait; `times` gets the moment each wait ended.
Routine countFrames(int* counter, std::vector<double>* times) {
    ++*counter;
    co_await NextFrame{};
    ++*counter;
    times->push_back(Time::time());
    co_await WaitSeconds{0.5f};
    times->push_back(Time::time());
    ++*counter;
}
} // namespace

TEST_F(CoreTest, RoutinesWaitFramesAndSecondsAndDieWithTheirComponent) {
    Probe& p = engine.createObject("P").addComponent<Probe>("p");
    engine.step();
    int counter = 0;
    std::vector<double> times;
    p.startRoutine(countFrames(&counter, &times));
    EXPECT_EQ(counter, 1) << "runs at once until its first wait";
    engine.step();
    EXPECT_EQ(counter, 2);
    // Half a second is 30 frames: after 29 the routine still waits, and one more step ends the
    // wait.
    engine.run(29);
    EXPECT_EQ(counter, 2);
    engine.step();
    EXPECT_EQ(counter, 3);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_NEAR(times[1] - times[0], 0.5, 1e-5);
    // A routine that ran to its end is dropped from the engine's count without being stopped.
    EXPECT_EQ(engine.routineCount(), 0u);

    counter = 0;
    p.startRoutine(countFrames(&counter, &times));
    p.invokeRepeating(&Probe::tick, 1, 1);
    EXPECT_EQ(engine.routineCount(), 1u);
    // Destroys the component alone; its routine and its timer have to go with it, though nobody
    // stops them.
    engine.destroy(p);
    engine.step(); // the routine's frame wait ends before the destruction at the end of the frame
    EXPECT_EQ(engine.routineCount(), 0u);
    EXPECT_EQ(engine.timerCount(), 0u);
    // More than the 30 frames the half-second wait would take, so a surviving routine would have
    // counted to 3 by now.
    engine.run(40);
    EXPECT_EQ(counter, 2);
}

namespace {
// Counts its steps; after `stopAt` steps it asks `stop` to end it, then waits a frame and counts on.
Routine stopsItself(int* steps, int stopAt, std::function<void()>* stop) {
    // Never ends by itself. The step count goes up before the test, so a `stopAt` of 0 never
    // matches and means no stop. `stop` runs while the routine itself is running, which then still
    // goes on to its wait; it must not be resumed from there.
    for (;;) {
        ++*steps;
        if (*steps == stopAt) (*stop)();
        co_await NextFrame{};
    }
}
} // namespace

TEST_F(CoreTest, ARoutineStopsByItsIdAloneAndAStopFromInsideEndsItAtItsWait) {
    Probe& p = engine.createObject("P").addComponent<Probe>("p");
    engine.step();
    int a = 0, b = 0;
    std::function<void()> noStop = [] {};
    const RoutineId first = p.startRoutine(stopsItself(&a, 0, &noStop));
    const RoutineId second = p.startRoutine(stopsItself(&b, 0, &noStop));
    // 0 is never a running routine's id, so it can stand for none.
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    // Each has done its first step inside startRoutine and now does one per frame, which makes 3.
    // After the stop the other goes on for 3 frames, to 6.
    engine.run(2);
    p.stopRoutine(first);
    engine.run(3);
    EXPECT_EQ(a, 3) << "stopped after its third step";
    EXPECT_EQ(b, 6) << "the other one runs on";
    // An id that no longer runs is ignored, so a caller need not check first.
    p.stopRoutine(first); // a stopped one again: nothing
    p.stopAllRoutines();
    EXPECT_EQ(engine.routineCount(), 0u);

    struct Case {
        const char* what;
        int stopAt; // the step that stops it; 1 is the first, run from startRoutine
        std::function<void(RoutineId)> stop;
    };
    // The first case cannot use the id: it stops the routine while startRoutine has not yet
    // returned, when `id` is still 0. Hence it stops all of the component's routines.
    const Case cases[] = {
        {"all of its component's, in its first step", 1, [&](RoutineId) { p.stopAllRoutines(); }},
        {"by its id, in a later step", 3, [&](RoutineId id) { p.stopRoutine(id); }},
        {"by hiding its own object", 3, [&](RoutineId) { p.gameObject().setActive(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the hiding done by a case, as the object must be active for its routines to run.
        p.gameObject().setActive(true);
        int steps = 0;
        RoutineId id = 0;
        // Captures `id` by reference, so it reads the value at the moment of the stop and not the
        // 0 of now. It also has to live as long as the routine, which holds a pointer to it.
        std::function<void()> stop = [&] { c.stop(id); };
        id = p.startRoutine(stopsItself(&steps, c.stopAt, &stop));
        // Leaves frames to spare after the third step, so a routine that was not stopped would
        // count past `stopAt`.
        engine.run(5);
        EXPECT_EQ(steps, c.stopAt) << "no step after the stop";
        EXPECT_EQ(engine.routineCount(), 0u);
    }
}

TEST_F(CoreTest, DestructionIsDeferredAndHandlesReadAbsent) {
    GameObject& parent = engine.createObject("Parent");
    GameObject& child = engine.createObject("Child", &parent);
    Probe& probe = child.addComponent<Probe>("c");
    // One handle each to the parent, the child, a component and a transform: destroying the parent
    // has to empty them all.
    Ref<GameObject> parentRef = parent;
    Ref<GameObject> childRef = child;
    Ref<Probe> probeRef = probe;
    Ref<Transform> transformRef = child.transform();
    engine.step();
    engine.destroy(parent);
    EXPECT_TRUE(childRef) << "until the end of the frame";
    calls.clear();
    engine.step();
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(probeRef);
    EXPECT_FALSE(transformRef);
    EXPECT_EQ(calls, (std::vector<std::string>{"c.onDisable", "c.onDestroy"}))
        << "destroyed things don't update";
    // Using a handle to something destroyed throws instead of reaching into freed memory.
    EXPECT_THROW(probeRef->tick(), MissingReference);
    EXPECT_EQ(engine.find("Child"), nullptr);

    // A delayed destroy and a component destroy.
    GameObject& later = engine.createObject("Later");
    Probe& lone = later.addComponent<Probe>("lone");
    Ref<Probe> loneRef = lone;
    // 0.1 s is six frames, so the object is still there after five and gone after seven.
    engine.destroy(later, 0.1f);
    engine.run(5);
    EXPECT_NE(engine.find("Later"), nullptr);
    engine.run(2);
    EXPECT_EQ(engine.find("Later"), nullptr);
    EXPECT_FALSE(loneRef);

    GameObject& keep = engine.createObject("Keep");
    Ref<Probe> removed = keep.addComponent<Probe>("gone");
    // The object forgets the component at once, while the handle is checked only after the frame
    // that removes it.
    engine.destroy(*removed);
    EXPECT_EQ(keep.getComponent<Probe>(), nullptr) << "a destroyed component is no longer found";
    engine.step();
    EXPECT_FALSE(removed);
    EXPECT_NE(engine.find("Keep"), nullptr);
}

namespace {
class Thrower : public Behaviour<Thrower> {
public:
    // Counted before the throw, so it shows how often update was entered.
    int updates = 0;
    void start() override { throw std::runtime_error("no scene reference"); }
    void update() override {
        ++updates;
        // A handle that was never set throws on use just like one whose object is gone.
        Ref<GameObject> unset;
        unset->setActive(false);
    }
};
} // namespace

TEST_F(CoreTest, AnExceptionInACallbackIsLoggedAndTheGameGoesOn) {
    LogCapture log;
    Thrower& t = engine.createObject("T").addComponent<Thrower>();
    // Created after the thrower, so its updates come later in the same pass and would be missed if
    // the exception ended the pass.
    engine.createObject("P").addComponent<Probe>("p");
    engine.run(3);
    EXPECT_TRUE(log.contains("Exception in (anonymous namespace)::Thrower.start: no scene reference",
                             LogLevel::Error));
    // A start that threw is not tried again, and the component keeps getting its updates.
    EXPECT_EQ(log.count(LogLevel::Error), 4); // start, then three updates
    EXPECT_EQ(t.updates, 3);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "p.update"), 3);
}

namespace outer {
// Two classes with the same short name, one of them a namespace deeper, to show which part of the
// name is cut.
class Named : public Behaviour<Named> {};
namespace inner {
class Named : public Behaviour<Named> {};
} // namespace inner
} // namespace outer

// A log line names a class without its outermost namespace (the engine's, the game's) and keeps the
// rest; a class of an unnamed namespace keeps its whole name.
TEST_F(CoreTest, LogLinesNameAClassWithoutItsOutermostNamespace) {
    GameObject& o = engine.createObject("O");
    EXPECT_EQ(o.addComponent<outer::Named>().typeName(), "Named");
    EXPECT_EQ(o.addComponent<outer::inner::Named>().typeName(), "inner::Named");
    EXPECT_EQ(o.addComponent<Probe>().typeName(), "(anonymous namespace)::Probe");
}

// The one guard: a std::exception and anything else thrown each become one error line naming where,
// and the caller goes on; what does not throw runs once and logs nothing.
TEST(Guard, EveryThrowIsOneErrorLineAndTheCallerGoesOn) {
    LogCapture log;
    int ran = 0;
    // The result tells whether the job got through: true without a throw, false with one.
    EXPECT_TRUE(guard("a quiet job", [&] { ++ran; }));
    EXPECT_FALSE(guard("a tween callback", [] { throw std::runtime_error("no target"); }));
    // An int carries no message, so the line says "unknown exception" instead.
    EXPECT_FALSE(guard("a button's click", [] { throw 42; }));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(log.count("Exception in a tween callback: no target"), 1);
    EXPECT_EQ(log.count("Exception in a button's click: unknown exception"), 1);
    // Two throws, two lines: neither the quiet job nor the catching itself has logged anything
    // more.
    EXPECT_EQ(log.count(LogLevel::Error), 2);
    // A line of the caller's own words, for the same catch.
    EXPECT_FALSE(
        guardWith([] { throw 1.5; }, [](std::string_view what) { Log::error("Own: " + std::string(what)); }));
    // guardWith passes the same words to the given handler but leaves the log line to it.
    EXPECT_EQ(log.count("Own: unknown exception"), 1);
}

TEST_F(CoreTest, ASceneBuilderThatThrowsAnythingIsOneErrorLine) {
    LogCapture log;
    const int scene = addScene("Broken", [](Scene&) { throw 7; });
    load(scene);
    EXPECT_EQ(log.count("Scene \"Broken\" failed to build: unknown exception"), 1);
    // The scene counts as loaded even though its builder failed, so the engine does not fall back
    // to the one before.
    EXPECT_EQ(engine.activeScene().name, "Broken");
}

// The one signal: listeners in the order added, a raise runs the ones present when it began, a token
// removes one, and a guard given to raiseEach keeps one listener's throw from the others.
TEST(Signal, RaisesInOrderOverTheListenersPresentAndRemovesByToken) {
    Signal<int> signal;
    std::vector<std::string> seen;
    // add returns the token that removal needs; += is for listeners that stay.
    const Signal<int>::Token first = signal.add([&](int v) { seen.push_back(fmt::format("a{}", v)); });
    // Adds to the signal while it is being raised, so the raise has to cope with its list growing
    // under it.
    signal += [&](int v) {
        seen.push_back(fmt::format("b{}", v));
        signal += [&](int w) { seen.push_back(fmt::format("late{}", w)); };
    };
    signal.raise(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b1"})) << "one added during the raise waits";
    signal.remove(first);
    seen.clear();
    // `a` is gone, and `b` adds a second late listener. The one from the first raise answers now,
    // the new one waits, and `b` plus two late ones make 3.
    signal.raise(2);
    EXPECT_EQ(seen, (std::vector<std::string>{"b2", "late2"}));
    EXPECT_EQ(signal.size(), 3u);

    LogCapture log;
    Signal<> guarded;
    int after = 0;
    guarded += [] { throw std::runtime_error("broken listener"); };
    guarded += [&] { ++after; };
    // raiseEach hands over each listener to be called, so the caller decides what surrounds the
    // call. Here the first one's throw is logged and the second still runs.
    guarded.raiseEach([](auto&& listener) { guard("a listener", listener); });
    EXPECT_EQ(after, 1);
    EXPECT_EQ(log.count("Exception in a listener: broken listener"), 1);
    guarded.clear();
    EXPECT_TRUE(guarded.empty());
}

namespace {
class Holder : public Behaviour<Holder> {
public:
    Ref<GameObject> inside;  // a child of the template: must follow the copy
    Ref<GameObject> outside; // another scene object: stays as it is
    // Points at the component itself, so in a copy it must point at the copy.
    Ref<Holder> self;
    int value = 0;
};
} // namespace

TEST_F(CoreTest, InstantiateDeepCopiesAndRetargetsInnerHandles) {
    // Made directly, without loading it, to get at createTemplate and create.
    Scene scene(engine, {});
    GameObject& outsider = engine.createObject("Outsider");
    GameObject& original = scene.createTemplate("Box");
    original.tag = "GrassBox";
    // Made as a child of the template, so it is a part of it and sleeps with it.
    GameObject& lid = scene.create("Lid", &original);
    lid.transform().setLocalPosition({0, 2, 0});
    Holder& h = original.addComponent<Holder>();
    h.inside = lid;
    h.outside = outsider;
    h.self = h;
    h.value = 7;
    lid.addComponent<Probe>("lid");
    // Gives the template's probe a frame in which it could wake.
    engine.step();
    EXPECT_TRUE(calls.empty()) << "templates never wake";
    EXPECT_EQ(engine.find("Box"), nullptr);

    GameObject& copy = engine.instantiate(original, {5, 0, 0}, math::identity());
    EXPECT_EQ(copy.tag, "GrassBox");
    Holder* ch = copy.getComponent<Holder>();
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->value, 7);
    ASSERT_EQ(copy.transform().childCount(), 1);
    GameObject& copiedLid = copy.transform().child(0)->gameObject();
    // The handle to the lid now names the copied lid. One that still named the template's would
    // let the copy change the template.
    EXPECT_EQ(ch->inside.get(), &copiedLid);
    EXPECT_EQ(ch->outside.get(), &outsider);
    EXPECT_EQ(ch->self.get(), ch);
    // The given position (5, 0, 0) plus the lid's own offset of (0, 2, 0).
    EXPECT_EQ(copiedLid.transform().position(), Vec3(5, 2, 0));
    // The copy is awake when instantiate returns; no step was needed.
    EXPECT_EQ(calls, (std::vector<std::string>{"lid.awake", "lid.onEnable"}));
    engine.destroy(copy);
    engine.step();
    // The template's handle still names its own lid, which the end of the copy has not touched.
    EXPECT_TRUE(h.inside) << "the template is untouched";
}

TEST_F(CoreTest, ReparentingKeepsOrResetsTheWorldPose) {
    GameObject& a = engine.createObject("A");
    a.transform().setPosition({10, 0, 0});
    a.transform().setRotation(math::euler(0, 90, 0));
    a.transform().setLocalScale({2, 2, 2});
    GameObject& b = engine.createObject("B");
    b.transform().setPosition({10, 0, 5});

    // Keeping the world pose means working out new local values: b is 5 along z from a, the turn
    // makes that local -x, and the scale of 2 halves it, hence (-2.5, 0, 0). The local scale
    // becomes one half, so the world scale stays 1.
    b.transform().setParent(&a.transform(), true);
    EXPECT_NEAR(glm::distance(b.transform().position(), Vec3(10, 0, 5)), 0, 1e-5f);
    EXPECT_NEAR(glm::distance(b.transform().localPosition(), Vec3(-2.5f, 0, 0)), 0, 1e-5f);
    EXPECT_NEAR(glm::distance(b.transform().lossyScale(), Vec3(1)), 0, 1e-5f);

    b.transform().setParent(nullptr, true);
    // Without keeping the pose, the local numbers (10, 0, 5) stay and the world position moves: x
    // is 10 + 2 * 5 = 20 and z is -2 * 10 = -20.
    b.transform().setParent(&a.transform(), false);
    EXPECT_NEAR(glm::distance(b.transform().localPosition(), Vec3(10, 0, 5)), 0, 1e-5f);
    // Local (10, 0, 5) under a parent at x=10 turned 90 degrees about y and scaled 2: x -> -z, z -> x.
    EXPECT_NEAR(glm::distance(b.transform().position(), Vec3(20, 0, -20)), 0, 1e-4f);
}

TEST_F(CoreTest, RandomNumbersAreSeededAndInRange) {
    // Two generators with the same seed must agree draw by draw; the third, with another seed,
    // must not.
    RandomGenerator a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        // The upper end is left out for integers, while the float range below is checked with it
        // included.
        int x = a.range(3, 7);
        EXPECT_EQ(x, b.range(3, 7));
        EXPECT_GE(x, 3);
        EXPECT_LT(x, 7);
        float f = a.range(-1.0f, 1.0f);
        EXPECT_EQ(f, b.range(-1.0f, 1.0f));
        EXPECT_GE(f, -1.0f);
        EXPECT_LE(f, 1.0f);
        // This takes another number from `a`, so `b` has to draw one as well or the two would be
        // out of step in the next round.
        differs |= c.range(0, 1000000) != a.range(0, 1000000);
        b.range(0, 1000000);
    }
    EXPECT_TRUE(differs);
    // An empty range answers its lower end.
    EXPECT_EQ(a.range(5, 5), 5);
}

TEST_F(CoreTest, InputLatchesEdgesOncePerFrame) {
    // Events go into this state between frames; game code reads them through the static Input,
    // which shows what the last step took over.
    InputState& in = engine.input();
    in.pointerDown({10, 20});
    in.keyDown(Key::P);
    engine.step();
    EXPECT_TRUE(Input::pointerWentDown());
    EXPECT_TRUE(Input::pointerHeld());
    EXPECT_EQ(Input::pointerPosition(), Vec2(10, 20));
    EXPECT_TRUE(Input::keyWentDown(Key::P));
    engine.step();
    // The edge lasts one frame, while the held state stays until the release.
    EXPECT_FALSE(Input::pointerWentDown());
    EXPECT_TRUE(Input::pointerHeld());
    EXPECT_FALSE(Input::keyWentDown(Key::P));
    EXPECT_TRUE(Input::keyHeld(Key::P));
    in.pointerMove({30, 40});
    in.pointerUp();
    engine.step();
    EXPECT_TRUE(Input::pointerWentUp());
    EXPECT_FALSE(Input::pointerHeld());
    EXPECT_EQ(Input::pointerPosition(), Vec2(30, 40));
    // A tap between two frames still shows both edges.
    in.keyUp(Key::P);
    // P is released and R both pressed and released before the step. Keeping the held state alone
    // would lose the tap, so the edges are recorded separately.
    in.keyDown(Key::R);
    in.keyUp(Key::R);
    engine.step();
    EXPECT_TRUE(Input::keyWentUp(Key::P));
    EXPECT_TRUE(Input::keyWentDown(Key::R));
    EXPECT_TRUE(Input::keyWentUp(Key::R));
    EXPECT_EQ(keyFromName("Escape"), Key::Escape);
    EXPECT_FALSE(keyFromName("Nope").has_value());
}

TEST_F(CoreTest, UnknownSceneAndBackgroundAndQuit) {
    LogCapture log;
    // Asked for by name and by index, with no scene in the list: each request logs one error and
    // the engine carries on.
    engine.loadScene("Missing");
    engine.loadScene(3);
    EXPECT_EQ(log.count(LogLevel::Error), 2);

    struct Pauser : Behaviour<Pauser> {
        std::vector<bool> seen;
        void onApplicationPause(bool paused) override { seen.push_back(paused); }
    };
    Pauser& p = engine.createObject("P").addComponent<Pauser>();
    engine.setBackground(true);
    // A repeat of the current state is not passed on, so the component sees one true and one
    // false.
    engine.setBackground(true);
    engine.setBackground(false);
    EXPECT_EQ(p.seen, (std::vector<bool>{true, false}));
    // Only sets a request that the loop outside can read; the engine still exists afterwards.
    Application::quit();
    EXPECT_TRUE(engine.quitRequested());
}

namespace {

// Updates only; on its turn it may destroy or disable a component after it in the list.
class Spoiler : public Behaviour<Spoiler> {
public:
    std::string label;
    // Null asks for nothing. Set from outside, and acted on in the next update only.
    Component* destroyNext = nullptr;
    Component* disableNext = nullptr;
    explicit Spoiler(std::string l = "") : label(std::move(l)) {}
    void update() override {
        calls.push_back(label + ".update");
        if (destroyNext) engine().destroy(*destroyNext);
        if (disableNext) disableNext->setEnabled(false);
        // Both requests are spent after one update, so a pointer to a destroyed component is not
        // used again.
        destroyNext = disableNext = nullptr;
    }
};

// No per-frame callback at all.
class Quiet : public Behaviour<Quiet> {
public:
    // start is not among the per-frame callbacks, so it still runs for a component that is in none
    // of the frame lists.
    void start() override { calls.push_back("quiet.start"); }
};

} // namespace

// The frame loop's lists hold only what overrides each callback, keep creation order through the
// removal of hundreds, and skip at once a component destroyed or disabled earlier in the same pass.
TEST_F(CoreTest, FrameListsKeepOrderAndSkipWhatStopsRunningMidPass) {
    // The mask depends on which callbacks the class overrides, so a bare component without an
    // object can answer.
    EXPECT_EQ(Quiet().frameCallbacks(), 0u);
    EXPECT_EQ(Spoiler().frameCallbacks(), Component::UpdateCallback);
    EXPECT_EQ(Probe().frameCallbacks(), Component::UpdateCallback | Component::LateUpdateCallback);

    // Filled by the builder while the scene loads. The pointers are plain, so after the mass
    // destruction only those at multiples of 100 may be used.
    std::vector<Spoiler*> items;
    int level = addScene("Level", [&](Scene& s) {
        for (int i = 0; i < 400; ++i) {
            GameObject& o = s.create(fmt::format("Item{}", i));
            items.push_back(&o.addComponent<Spoiler>(std::to_string(i)));
            if (i % 100 == 0) o.addComponent<Quiet>();
        }
    });
    load(level);
    // Items 0, 100, 200 and 300 carry a Quiet next to their Spoiler.
    ASSERT_EQ(std::count(calls.begin(), calls.end(), "quiet.start"), 4);
    // Destroy all but every hundredth: the lists squeeze their holes at the end of the frame.
    for (int i = 0; i < 400; ++i)
        if (i % 100 != 0) engine.destroy(items[static_cast<size_t>(i)]->gameObject());
    // The destructions take effect in this frame; the next one is the first to run over the
    // shortened lists.
    engine.step();
    calls.clear();
    engine.step();
    EXPECT_EQ(calls, (std::vector<std::string>{"0.update", "100.update", "200.update", "300.update"}));

    // Item 0 is updated first, so both targets are still ahead in the same pass when it acts on
    // them.
    items[0]->destroyNext = items[100]; // "100" destroyed during "0"'s update: not updated
    items[0]->disableNext = items[200]; // "200" disabled the same way
    calls.clear();
    engine.step();
    EXPECT_EQ(calls, (std::vector<std::string>{"0.update", "300.update"}));
    // Enabled again, it returns to its place between 0 and 300 and does not move to the end.
    items[200]->setEnabled(true);
    calls.clear();
    engine.step();
    EXPECT_EQ(calls, (std::vector<std::string>{"0.update", "200.update", "300.update"}));
}
