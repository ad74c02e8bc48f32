/*
 * Runs the two analytics facades inside a small engine with three scenes and compares the SDK
 * calls they cause with expected JSON. AnalyticsCalls records those calls from the event stream,
 * AnalyticsWorld builds the scenes and installs the recorder, and helpers reduce each recorded
 * call to the fields a test compares. A typical test builds a world, clears the calls made during
 * set-up, triggers one action and reads back the calls by operation name. Dependency checks can
 * finish on another thread, so they must be waited for before their calls or log lines are read.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "analytics/Authentication.h"
#include "analytics/gameanalytics.h"
#include "gameplay/CanvasUiManager.h"
#include "gameplay/SavedProgress.h"
#include "platform/core/core.h"
#include "platform/core/events.h"
#include "platform/prefs/prefs.h"
#include "platform/sdk/analytics/analytics.h"

using namespace game;
using namespace lv;
using Json = nlohmann::ordered_json;
namespace EventAnalytics = lv::sdk::EventAnalytics;

namespace {

// Every analytics call, as the SDK layers report them on the event stream (some from a worker thread).
class AnalyticsCalls : public EventSink {
public:
    // Events of other kinds, or with no "kind" field, are dropped before the lock is taken.
    void write(const Json& event) override {
        if (event.value("kind", "") != "analytics") return;
        std::lock_guard lock(mutex_);
        calls_.push_back(event);
    }
    // The calls of one SDK operation ("logEvent", "setUserProperty", ...), in order.
    std::vector<Json> named(const std::string& call) const {
        std::lock_guard lock(mutex_);
        // Copies are returned, so a caller can walk the result without the lock while a worker
        // thread is still adding calls.
        std::vector<Json> out;
        for (const Json& c : calls_)
            if (c.value("call", "") == call) out.push_back(c);
        return out;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

private:
    // Mutable so that the const named() can lock it too.
    mutable std::mutex mutex_;
    std::vector<Json> calls_;
};

using Params = std::vector<std::pair<std::string, Json>>;

// A logged event: its name and parameters as [name, value] pairs, values typed.
Json event(const std::string& name, const Params& parameters = {}) {
    // Starts as an explicit empty array: an event without parameters then holds [] and not null,
    // which would compare unequal. With parameters, {"level", 5} becomes [["level", 5]], which
    // keeps their order open to comparison.
    Json list = Json::array();
    for (const auto& [key, value] : parameters)
        list.push_back(Json::array({key, value}));
    return Json{{"name", name}, {"parameters", list}};
}
// Keeps just the two compared fields of a logEvent call; both must be present, since indexing a
// const Json does not add a missing key. The key order matches event(), because ordered_json
// objects are equal only when their keys come in the same order.
Json eventOf(const Json& call) {
    return Json{{"name", call["name"]}, {"parameters", call["parameters"]}};
}
std::vector<Json> eventsOf(const std::vector<Json>& calls) {
    std::vector<Json> out;
    for (const Json& c : calls)
        out.push_back(eventOf(c));
    return out;
}

// The start scene with the progression facade (it survives), and the level with its number canvas.
struct AnalyticsWorld {
    // Declared before the engine and therefore destroyed after it, as members go in reverse order.
    std::unique_ptr<PrefsStore> store = PrefsStore::inMemory();
    std::shared_ptr<AnalyticsCalls> calls = std::make_shared<AnalyticsCalls>();
    Engine engine;
    int level = 0;

    // The store, the sink and the dependency result are in place before the first scene loads,
    // because loading it already starts the SDK and a dependency check. The final wait means that
    // check has finished before a test clears or counts calls.
    AnalyticsWorld() {
        Prefs::setCurrent(store.get());
        Events::addSink(calls);
        EventAnalytics::setDependencyResult(EventAnalytics::DependencyStatus::Available);
        engine.sceneList().add("Start", [](Scene& s) {
            s.create("GameAnalytics").addComponent<gameanalytics>();
            s.create("Firebase").addComponent<Authentication>();
        });
        // Scenes are numbered in the order they are added: Start is 0, Level 1 and Shop 2. Tests
        // use 2 directly, so a new scene belongs at the end.
        level = engine.sceneList().add("Level", [](Scene& s) {
            GameObject& canvas = s.create("Canvas");
            canvas.addComponent<CanvasUiManager>().thisLevelNo =
                s.create("Level Text", &canvas).addComponent<Text>();
        });
        engine.sceneList().add("Shop", [](Scene&) {});
        load(0);
        engine.step();
        EventAnalytics::waitForPendingChecks();
    }
    // Pending checks finish first, while the recorder and the store are still installed. The
    // dependency result is set through a free function and outlasts this object, so it goes back
    // to Available for the next world.
    ~AnalyticsWorld() {
        EventAnalytics::waitForPendingChecks();
        EventAnalytics::setDependencyResult(EventAnalytics::DependencyStatus::Available);
        Events::removeSink(calls);
        Prefs::setCurrent(nullptr);
    }
    // The step after the load lets callers check the new scene's effects straight away.
    void load(int index) {
        engine.loadScene(index);
        engine.step();
    }
    // The number is stored before the load because the level start is reported, and the label
    // filled, on entering the scene.
    void enterLevel(int levelNo) {
        saved::write(saved::LevelNo, levelNo);
        load(level);
    }
};

// Built with the same key order on the expected and the recorded side, since ordered_json compares
// it.
Json progression(const std::string& status, const std::string& name) {
    return Json{{"status", status}, {"name", name}};
}
std::vector<Json> progressionsOf(const AnalyticsCalls& calls) {
    std::vector<Json> out;
    for (const Json& c : calls.named("addProgressionEvent"))
        out.push_back(progression(c["status"], c["name"]));
    return out;
}

} // namespace

// A level's result: the event facade's result event, named after the grass-land index, and the
// progression event named after the level number, whose number is also the log line.
TEST(AnalyticsEvents, LevelResultsReachBothServices) {
    // The level number and the land differ in each row, so swapping them would show: level 3 on
    // land 2 must give "MowrComplete3" in one service and "Grass CompleteEvent 2" in the other.
    struct Case {
        const char* what;
        int levelNo;
        int land;
        bool won;
        Json event;
        Json progression;
    };
    // The three integers match the arguments 1, 1, true passed below; the hint flag is expected as
    // the integer 1, not as a boolean.
    const auto numbers = [](const char* levelName) {
        return Params{
            {"level_name", levelName}, {"number_of_attempts", 1}, {"elapsed_time_sec", 1}, {"hint_used", 1}};
    };
    const Case cases[] = {
        {"level 3 won on land 2", 3, 2, true, event("Grass_success", numbers("Grass CompleteEvent 2")),
         progression("Complete", "MowrComplete3")},
        {"level 1 lost on land 0", 1, 0, false, event("Grass_fail", numbers("Grass 0")),
         progression("Fail", "MowrFail1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnalyticsWorld world;
        world.enterLevel(c.levelNo);
        // Entering the level has already sent a "Start" progression, which would otherwise appear
        // beside the result.
        world.calls->clear();
        LogCapture log;
        // As the game manager reports a won or lost level.
        if (c.won) {
            // Called statically, because the level scene has replaced the start scene and
            // Authentication::instance is no longer set.
            Authentication::LogLevelSuccess(fmt::format("Grass CompleteEvent {}", c.land), 1, 1, true);
            gameanalytics::Instance->OnlevelComplete(c.levelNo);
        } else {
            Authentication::LogLevelFail(fmt::format("Grass {}", c.land), 1, 1, true);
            gameanalytics::Instance->OnlevelFail(c.levelNo);
        }
        const std::vector<Json> sent = world.calls->named("logEvent");
        EXPECT_EQ(eventsOf(sent), std::vector<Json>{c.event});
        ASSERT_EQ(sent.size(), 1u);
        // Checked separately because JSON numbers compare by value: 1.0 would equal 1 in the
        // comparison above.
        for (const Json& p : sent[0]["parameters"]) {
            EXPECT_TRUE(p[0] == "level_name" ? p[1].is_string() : p[1].is_number_integer()) << p;
        }
        EXPECT_EQ(progressionsOf(*world.calls), std::vector<Json>{c.progression});
        EXPECT_EQ(log.count(std::to_string(c.levelNo)), 1);
    }
}

// The level start carries the number shown to the player (1 when none is stored).
TEST(AnalyticsEvents, EnteringALevelSendsItsStartWithTheShownNumber) {
    struct Case {
        int stored; // 0: none stored
        const char* progression;
        const char* label;
    };
    // With 0 nothing is written, so the key stays absent from the fresh store. That is why load()
    // is used here and not enterLevel(), which would store the 0.
    for (const Case c : {Case{12, "MowrStart12", "Level 12"}, Case{0, "MowrStart1", "Level 1"}}) {
        SCOPED_TRACE(c.progression);
        AnalyticsWorld world;
        if (c.stored) saved::write(saved::LevelNo, c.stored);
        world.load(world.level);
        EXPECT_EQ(progressionsOf(*world.calls), std::vector<Json>{progression("Start", c.progression)});
        EXPECT_EQ(CanvasUiManager::Instance->thisLevelNo->text, c.label);
    }
}

// The progression facade starts the SDK once, subscribes to ad revenue and outlives scene loads.
TEST(AnalyticsEvents, TheProgressionFacadeStartsTheSdkAndSurvivesSceneLoads) {
    AnalyticsWorld world;
    const Ref<gameanalytics> facade = gameanalytics::Instance;
    ASSERT_TRUE(facade);
    // The calls are not cleared first, because the start-up calls made while the world was built
    // are the ones counted.
    EXPECT_EQ(world.calls->named("initialize").size(), 1u);
    EXPECT_EQ(world.calls->named("subscribeAdRevenue").size(), 1u);
    EXPECT_TRUE(sdk::ProgressionAnalytics::initialized());

    // Moves from Start to Level and then to Shop, so the scene that created the facade is long
    // gone when the reference is tested.
    world.enterLevel(2);
    world.load(2);
    EXPECT_TRUE(facade) << "it lives on in the shop";
    EXPECT_EQ(gameanalytics::Instance, facade);
    EXPECT_FALSE(Authentication::instance) << "the event facade lives in its scene only";
}

// Opening the skin shop from the level sends the first dimension and SplashPage() the second;
// named() keeps their order. The active scene is checked only after a step.
TEST(AnalyticsEvents, SkinShopAndSplashSetTheScreenDimension) {
    AnalyticsWorld world;
    world.enterLevel(1);
    LogCapture log;
    CanvasUiManager::Instance->selection();
    world.engine.step();
    EXPECT_EQ(SceneManager::activeScene().buildIndex, 2);
    gameanalytics::Instance->SplashPage();
    const std::vector<Json> dimensions = world.calls->named("setCustomDimension01");
    ASSERT_EQ(dimensions.size(), 2u);
    EXPECT_EQ(dimensions[0]["name"], "MWSkin");
    EXPECT_EQ(dimensions[1]["name"], "MWSplash");
    EXPECT_EQ(log.count("gameanalytic splash"), 1);
}

// The controls' events: names, parameters in order and their types (integers as integers, the
// single-precision 0.4 and 3.14 widened to double) and the log line before them.
TEST(AnalyticsEvents, ControlEventsCarryTheirParametersInOrder) {
    struct Case {
        const char* control;
        // A plain function pointer, which lambdas without captures convert to. Rows for static
        // methods ignore the argument.
        void (*send)(Authentication&);
        std::vector<Json> events;
        const char* logLine; // "" for none
    };
    // Floating-point values are compared exactly, so the expected ones must be the widened floats:
    // 0.4f becomes 0.4000000059604645, and a plain 0.4 would not match.
    const Case cases[] = {
        {"AnalyticsScore",
         [](Authentication& a) { a.AnalyticsScore(); },
         {event("post_score", {{"score", 42}}),
          event("custom_progress_event", {{"percent", static_cast<double>(0.4f)}})},
         "Logging a post-score event."},
        {"AnalyticsLevelUp",
         [](Authentication& a) { a.AnalyticsLevelUp(); },
         {event("level_up", {{"level", 5}, {"character", "mrspoon"}, {"hit_accuracy", 3.140000104904175}})},
         "Logging a level up event."},
        {"AnalyticsGroupJoin",
         [](Authentication& a) { a.AnalyticsGroupJoin(); },
         {event("join_group", {{"group_id", "spoon_welders"}})},
         "Logging a group join event."},
        {"AnalyticsProgress",
         [](Authentication& a) { a.AnalyticsProgress(); },
         {event("progress", {{"percent", 0.4000000059604645}})},
         "Logging a progress event."},
        {"FirebaseRetry",
         [](Authentication& a) { a.FirebaseRetry("retry_tap"); },
         {event("retry_tap")},
         "Logging a login event."},
        {"FirebaseLevelUp",
         [](Authentication& a) { a.FirebaseLevelUp(); },
         {event("level_up")},
         "Logging a login event."},
        {"OnLevelFailed",
         [](Authentication& a) { a.OnLevelFailed(); },
         {event("search", {{"search_term", "LevelFail"}})},
         ""},
        {"OnLevelComplete",
         [](Authentication& a) { a.OnLevelComplete(); },
         {event("search", {{"search_term", "LevelComplete"}})},
         ""},
        {"LogAdRewardPrompt",
         [](Authentication&) { Authentication::LogAdRewardPrompt("unit-7"); },
         {event("ad_reward_prompt", {{"ad_unit_id", "unit-7"}})},
         ""},
        {"LogGameComplete",
         [](Authentication&) { Authentication::LogGameComplete(9); },
         {event("game_complete", {{"number_of_correct_answers", 9}})},
         ""},
        {"Network", [](Authentication& a) { a.Network(); }, {}, "source"},
    };
    // One world serves all rows and stays in the start scene, where the event facade lives; calls
    // and log are renewed for each row.
    AnalyticsWorld world;
    Authentication& facade = *Authentication::instance;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        world.calls->clear();
        LogCapture log;
        c.send(facade);
        const std::vector<Json> sent = world.calls->named("logEvent");
        EXPECT_EQ(eventsOf(sent), c.events);
        // Equality ignores the kind of number, so the types are compared too. Both loops stop at
        // the shorter list, so a wrong count, already reported above, cannot cause a read past the
        // end.
        for (size_t e = 0; e < sent.size() && e < c.events.size(); ++e) {
            const Json& got = sent[e]["parameters"];
            const Json& want = c.events[e]["parameters"];
            for (size_t k = 0; k < got.size() && k < want.size(); ++k)
                EXPECT_EQ(got[k][1].type(), want[k][1].type()) << got[k][0];
        }
        const std::vector<LogRecord> lines = log.records();
        // True when the text is not empty, as its first character is then not the terminator; the
        // pointer must never be null.
        if (*c.logLine) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].text, c.logLine);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

TEST(AnalyticsEvents, SetProSendsNameThenGender) {
    AnalyticsWorld world;
    // Drops the "sign_up_method" property sent by the successful set-up, which would make three
    // properties instead of two.
    world.calls->clear();
    Authentication::instance->setPro();
    const std::vector<Json> properties = world.calls->named("setUserProperty");
    ASSERT_EQ(properties.size(), 2u);
    EXPECT_EQ(properties[0]["name"], "name");
    EXPECT_EQ(properties[0]["value"], "qorv");
    EXPECT_EQ(properties[1]["name"], "gender");
    EXPECT_EQ(properties[1]["value"], "male");
}

// The dependency check decides the set-up: available switches collection on and sets the sign-up
// method; anything else is one error line naming the status, and nothing else.
TEST(AnalyticsEvents, TheDependencyCheckDecidesTheSetUp) {
    struct Case {
        EventAnalytics::DependencyStatus status;
        bool setUp;
        const char* line;
    };
    const Case cases[] = {
        {EventAnalytics::DependencyStatus::Available, true, "Set user properties."},
        {EventAnalytics::DependencyStatus::UnavailableMissing, false,
         "Could not resolve all Firebase dependencies: UnavailableMissing"},
        {EventAnalytics::DependencyStatus::UnavailableUpdating, false,
         "Could not resolve all Firebase dependencies: UnavailableUpdating"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        AnalyticsWorld world;
        world.calls->clear();
        LogCapture log;
        // The world's own check has already passed as Available, so the new result applies only to
        // the second Authentication added next. It has to be set before that component starts its
        // check.
        EventAnalytics::setDependencyResult(c.status);
        world.engine.createObject("Firebase again").addComponent<Authentication>();
        world.engine.step();
        // Without this wait the counts below could be read before the check has reported.
        EventAnalytics::waitForPendingChecks();

        EXPECT_EQ(log.count(c.line), 1);
        EXPECT_EQ(log.count("Enabling data collection."), c.setUp ? 1 : 0);
        EXPECT_EQ(log.count(LogLevel::Error), c.setUp ? 0 : 1);
        EXPECT_EQ(world.calls->named("setAnalyticsCollectionEnabled").size(), c.setUp ? 1u : 0u);
        const std::vector<Json> properties = world.calls->named("setUserProperty");
        // Stops the test on a wrong count, so properties[0] is read only when it exists.
        ASSERT_EQ(properties.size(), c.setUp ? 1u : 0u);
        if (c.setUp) {
            EXPECT_EQ(properties[0]["name"], "sign_up_method");
            EXPECT_EQ(properties[0]["value"], "Google");
        }
    }
}
