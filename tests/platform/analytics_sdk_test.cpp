// The two local analytics services (suite AnalyticsSdk).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/core.h"
#include "platform/core/events.h"
#include "platform/sdk/analytics/analytics.h"
#include "tests/support/event_capture.h"
#include "tests/support/temp_dir.h"

using lv::LogCapture;
using lv::LogLevel;
using Json = nlohmann::ordered_json;
namespace sdk = lv::sdk;
namespace EA = lv::sdk::EventAnalytics;
namespace PA = lv::sdk::ProgressionAnalytics;

namespace {

// The event without the stream's stamp, as the file has it.
Json body(const Json& event) {
    // Starts as an object, since a default Json is null and would print as "null" if no field were
    // left.
    Json out = Json::object();
    // ordered_json walks its fields in insertion order, so comparing the printed text also
    // compares their order.
    for (auto it = event.begin(); it != event.end(); ++it)
        if (it.key() != "kind" && it.key() != "frame" && it.key() != "t") out[it.key()] = it.value();
    return out;
}

// Returns the field names in insertion order, so a test can fix the layout of a record and not
// only its content.
std::vector<std::string> keys(const Json& j) {
    std::vector<std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it)
        out.push_back(it.key());
    return out;
}

// Parsing throws on a broken line, which fails the test, so reading is itself a check that lines
// are whole. A file that does not exist gives an empty list.
std::vector<Json> readLines(const std::filesystem::path& file) {
    std::vector<Json> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        out.push_back(Json::parse(line));
    return out;
}

// The services are free functions with state shared by the whole process, so the fixture resets
// them on both sides of each test. It has no engine; tests that check the stamps make their own.
struct AnalyticsSdk : ::testing::Test {
    lvtest::TempDir dir{"lv-analytics"};
    std::shared_ptr<lvtest::KindCapture> capture = std::make_shared<lvtest::KindCapture>("analytics");
    std::filesystem::path file() const { return dir / "analytics.jsonl"; }

    void SetUp() override {
        // Done before the sink and folder are set, so a test starts without the state an earlier
        // one left.
        sdk::resetAnalytics();
        lv::Events::addSink(capture);
        sdk::setAnalyticsFolder(dir.path());
    }
    void TearDown() override {
        // Runs while the temporary folder still exists, as the members are destroyed only after
        // this.
        sdk::resetAnalytics();
        lv::Events::removeSink(capture);
    }
};

} // namespace

TEST_F(AnalyticsSdk, LogEventWritesOneLineAndOneEventWithTypedParametersInOrder) {
    EA::logEvent(EA::EventPostScore, {{EA::ParameterScore, std::int64_t{42}}});
    // The float is widened, not rounded, so the nearest float to 0.4 shows up as
    // 0.4000000059604645 in the output.
    EA::logEvent("custom_progress_event", {{"percent", static_cast<double>(0.4f)}});
    EA::logEvent("Grass_success", {{EA::ParameterLevelName, std::string("Grass CompleteEvent 2")},
                                   {"number_of_attempts", std::int64_t{1}},
                                   {"elapsed_time_sec", std::int64_t{1}},
                                   {"hint_used", std::int64_t{1}}});
    EA::logEvent("game_start");

    std::vector<Json> events = capture->take();
    ASSERT_EQ(events.size(), 4u);
    // The stamp comes first and the service's own fields follow in a fixed order, which is the
    // part the file repeats.
    EXPECT_EQ(keys(events[0]),
              (std::vector<std::string>{"kind", "frame", "t", "service", "call", "name", "parameters"}));
    EXPECT_EQ(events[0]["service"], "events");
    EXPECT_EQ(events[0]["call"], "logEvent");
    EXPECT_EQ(events[0]["name"], "post_score");
    // Parameters are written as an array of pairs and not as an object, which keeps the caller's
    // order.
    EXPECT_EQ(events[0]["parameters"].dump(), R"([["score",42]])");
    EXPECT_TRUE(events[0]["parameters"][0][1].is_number_integer());
    EXPECT_EQ(events[1]["parameters"].dump(), R"([["percent",0.4000000059604645]])");
    EXPECT_TRUE(events[1]["parameters"][0][1].is_number_float());
    EXPECT_EQ(events[2]["parameters"].dump(),
              R"([["level_name","Grass CompleteEvent 2"],["number_of_attempts",1],["elapsed_time_sec",1],)"
              R"(["hint_used",1]])");
    // Without parameters the field is still there, as an empty array.
    EXPECT_EQ(events[3]["parameters"].dump(), "[]");

    std::vector<Json> lines = readLines(file());
    ASSERT_EQ(lines.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(lines[i].dump(), body(events[i]).dump()) << "the file has the event's fields in order";
}

TEST_F(AnalyticsSdk, IntegerAndFloatArgumentsPickTheirTypes) {
    sdk::Parameter i{"i", 5};
    sdk::Parameter d{"d", 3.14f};
    // A string literal is a pointer, which C++ also converts to bool, so the check below makes
    // sure that it ends up as text.
    sdk::Parameter s{"s", "text"};
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(i.value));
    EXPECT_TRUE(std::holds_alternative<double>(d.value));
    EXPECT_TRUE(std::holds_alternative<std::string>(s.value));
    EA::logEvent("level_up", {i, d, s});
    // Each type keeps its own form in the output: a whole number without a decimal point, the
    // float at its double value, and quoted text.
    EXPECT_EQ(capture->take().at(0)["parameters"].dump(),
              R"([["i",5],["d",3.140000104904175],["s","text"]])");
}

TEST_F(AnalyticsSdk, UserPropertiesAndTheCollectionSwitch) {
    EA::setUserProperty("name", "qorv");
    EA::setUserProperty("gender", "male");
    EXPECT_TRUE(EA::analyticsCollectionEnabled());
    // Turning collection off is itself recorded, as the third event, after which the getter
    // reports the new state.
    EA::setAnalyticsCollectionEnabled(false);
    EXPECT_FALSE(EA::analyticsCollectionEnabled());
    std::vector<Json> events = capture->take();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(body(events[0]).dump(),
              R"({"service":"events","call":"setUserProperty","name":"name","value":"qorv"})");
    EXPECT_EQ(body(events[1]).dump(),
              R"({"service":"events","call":"setUserProperty","name":"gender","value":"male"})");
    EXPECT_EQ(body(events[2]).dump(),
              R"({"service":"events","call":"setAnalyticsCollectionEnabled","enabled":false})");
}

TEST_F(AnalyticsSdk, ProgressionEventsDimensionsAndStartUp) {
    EXPECT_FALSE(PA::initialized());
    PA::initialize();
    EXPECT_TRUE(PA::initialized());
    PA::subscribeAdRevenue("MAX");
    PA::addProgressionEvent(PA::Status::Start, "MowrStart12");
    PA::addProgressionEvent(PA::Status::Complete, "MowrComplete3");
    PA::addProgressionEvent(PA::Status::Fail, "MowrFail1");
    PA::setCustomDimension01("MWSplash");
    std::vector<Json> events = capture->take();
    ASSERT_EQ(events.size(), 6u);
    // Compared as whole texts in one list, so an extra field, a missing one or a changed order
    // fails as surely as a wrong value.
    std::vector<std::string> bodies;
    for (auto& e : events)
        bodies.push_back(body(e).dump());
    EXPECT_EQ(
        bodies,
        (std::vector<std::string>{
            R"({"service":"progression","call":"initialize"})",
            R"({"service":"progression","call":"subscribeAdRevenue","name":"MAX"})",
            R"({"service":"progression","call":"addProgressionEvent","name":"MowrStart12","status":"Start"})",
            R"({"service":"progression","call":"addProgressionEvent","name":"MowrComplete3","status":"Complete"})",
            R"({"service":"progression","call":"addProgressionEvent","name":"MowrFail1","status":"Fail"})",
            R"({"service":"progression","call":"setCustomDimension01","name":"MWSplash"})",
        }));
    EXPECT_STREQ(PA::statusName(PA::Status::Complete), "Complete");
    // The start-up call is written to the file like the others: one initialize, one subscription,
    // three progressions and one dimension.
    EXPECT_EQ(readLines(file()).size(), 6u);
}

TEST_F(AnalyticsSdk, EventsAreStampedWithTheRunningEnginesFrameAndTime) {
    lv::Engine engine;
    // Three steps at 60 a second put the stamp at frame 3 and 0.05 s.
    engine.run(3);
    PA::setCustomDimension01("MWShop");
    Json e = capture->take().at(0);
    EXPECT_EQ(e["frame"], 3);
    EXPECT_NEAR(e["t"].get<double>(), 3.0 / 60.0, 1e-9);
}

TEST_F(AnalyticsSdk, TheDependencyCheckContinuesOnAWorkerThreadWithTheStatusSet) {
    const std::thread::id main = std::this_thread::get_id();
    // Atomic because the worker writes these while the main thread owns them. The starting -1
    // differs from the expected status, so a continuation that never ran is noticed.
    std::atomic<bool> ranElsewhere{false};
    std::atomic<int> status{-1};
    // Sets the answer the next check will give, so it has to come before the check is started.
    EA::setDependencyResult(EA::DependencyStatus::UnavailableOther);
    EA::checkAndFixDependenciesAsync([&](EA::DependencyStatus s) {
        ranElsewhere = std::this_thread::get_id() != main;
        status = static_cast<int>(s);
        // What the facade's continuation does: calls the SDK and the log from here.
        lv::Log::error(std::string("Could not resolve all Firebase dependencies: ") +
                       EA::dependencyStatusName(s));
        EA::setUserProperty(EA::UserPropertySignUpMethod, "Google");
    });
    // The continuation refers to locals of this test, so it must be over before they are read, and
    // before they go out of scope.
    EA::waitForPendingChecks();
    EXPECT_TRUE(ranElsewhere);
    EXPECT_EQ(status, static_cast<int>(EA::DependencyStatus::UnavailableOther));
    std::vector<Json> events = capture->take();
    // The check records itself first, then comes the property set by the continuation. The log
    // line is not an analytics event and does not count.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(body(events[0]).dump(),
              R"({"service":"events","call":"checkAndFixDependencies","status":"UnavailableOther"})");
    EXPECT_EQ(events[1]["name"], "sign_up_method");
    EXPECT_EQ(readLines(file()).size(), 2u);
}

TEST_F(AnalyticsSdk, DependencyStatusNames) {
    EXPECT_STREQ(EA::dependencyStatusName(EA::DependencyStatus::Available), "Available");
    EXPECT_STREQ(EA::dependencyStatusName(EA::DependencyStatus::UnavailableDisabled), "UnavailableDisabled");
    EXPECT_STREQ(EA::dependencyStatusName(EA::DependencyStatus::UnavailableInvalid), "UnavailableInvalid");
    EXPECT_STREQ(EA::dependencyStatusName(EA::DependencyStatus::UnavailableMissing), "UnavailableMissing");
    EXPECT_STREQ(EA::dependencyStatusName(EA::DependencyStatus::UnavailablePermission),
                 "UnavailablePermission");
    EXPECT_STREQ(EA::dependencyStatusName(EA::DependencyStatus::UnavailableUpdating), "UnavailableUpdating");
    EXPECT_STREQ(EA::dependencyStatusName(EA::DependencyStatus::UnavailableOther), "UnavailableOther");
}

TEST_F(AnalyticsSdk, ManyChecksAndMainThreadCallsInterleaveWholeLines) {
    std::atomic<int> ran{0};
    // Each round leaves 51 records, one for the check and 50 from its continuation.
    for (int i = 0; i < 8; ++i)
        EA::checkAndFixDependenciesAsync([&](EA::DependencyStatus s) {
            EXPECT_EQ(s, EA::DependencyStatus::Available);
            for (int k = 0; k < 50; ++k)
                EA::logEvent("worker", {{"k", std::int64_t{k}}});
            ++ran;
        });
    // Runs while the workers write, so several threads compete for the same file and the same
    // sinks.
    for (int k = 0; k < 200; ++k)
        PA::setCustomDimension01("main");
    EA::waitForPendingChecks();
    EXPECT_EQ(ran, 8);
    std::vector<Json> lines = readLines(file()); // every line parses
    // 8 + 400 + 200 = 608 lines; a lost one would show here, and a torn one would already fail in
    // the parsing.
    EXPECT_EQ(lines.size(), 8u + 8u * 50u + 200u);
    EXPECT_EQ(capture->take().size(), lines.size());
}

TEST_F(AnalyticsSdk, AContinuationThatThrowsIsLoggedAndOneThatChecksAgainIsWaitedFor) {
    LogCapture log;
    std::atomic<bool> second{false};
    EA::checkAndFixDependenciesAsync([&](EA::DependencyStatus) {
        // Started from inside a continuation, so the wait below must also cover checks added while
        // it is under way.
        EA::checkAndFixDependenciesAsync([&](EA::DependencyStatus) { second = true; });
        // An exception leaving a thread's function ends the process, so the service has to catch
        // it and turn it into a log line.
        throw std::runtime_error("no network");
    });
    EA::waitForPendingChecks();
    EXPECT_TRUE(second);
    EXPECT_TRUE(log.contains("no network", LogLevel::Error));
    // Calling an empty std::function throws, so the check has to cope with having nothing to
    // continue with.
    EA::checkAndFixDependenciesAsync({}); // no continuation at all
    EA::waitForPendingChecks();
}

TEST_F(AnalyticsSdk, TheFileIsAppendedToAcrossFolderChanges) {
    EA::logEvent("one");
    // An empty path turns the file off while events keep flowing.
    sdk::setAnalyticsFolder({});
    EA::logEvent("events only");
    // Coming back to the same folder must append; reopening with truncation would lose the line
    // "one".
    sdk::setAnalyticsFolder(dir.path());
    EA::logEvent("two");
    std::vector<Json> lines = readLines(file());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["name"], "one");
    EXPECT_EQ(lines[1]["name"], "two");
    // Three events against two lines: the middle call reached the stream only.
    EXPECT_EQ(capture->take().size(), 3u);
}

TEST_F(AnalyticsSdk, AFolderThatCannotBeWrittenGivesOneErrorLineThenEventsOnly) {
    // A plain file in the place of a parent folder makes creating "sub" fail. The temporary stream
    // closes at the end of the statement, so the file is there before the folder is set.
    std::ofstream(dir / "blocker") << "a file where a folder should be";
    LogCapture log;
    sdk::setAnalyticsFolder(dir / "blocker" / "sub");
    // The error appears when the folder is set, before any event is sent.
    EXPECT_EQ(log.count(LogLevel::Error), 1);
    EXPECT_TRUE(log.contains("analytics.jsonl", LogLevel::Error));
    EA::logEvent("still heard");
    PA::addProgressionEvent(PA::Status::Start, "MowrStart1");
    EXPECT_EQ(log.count(LogLevel::Error), 1) << "one line, not one per call";
    EXPECT_EQ(capture->take().size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(dir / "blocker" / "sub"));
}

TEST_F(AnalyticsSdk, AMissingFolderIsMade) {
    // Two levels are missing here, so the parents have to be made too.
    sdk::setAnalyticsFolder(dir / "new" / "data");
    EA::logEvent("made");
    EXPECT_EQ(readLines(dir / "new" / "data" / "analytics.jsonl").size(), 1u);
}

TEST_F(AnalyticsSdk, WhatAContinuationSendsIsStampedWithTheFrameTheCheckWasAskedIn) {
    lv::Engine engine;
    engine.run(5);
    // Holds the worker back until the main thread has moved on; without it the continuation could
    // finish at frame 5 and prove nothing.
    std::atomic<bool> go{false};
    EA::checkAndFixDependenciesAsync([&](EA::DependencyStatus) {
        while (!go)
            std::this_thread::yield();
        EA::setAnalyticsCollectionEnabled(true);
    });
    // Takes the engine to frame 15 while the check belongs to frame 5.
    engine.run(10); // the main thread runs on while the worker waits
    // Must come before the wait, or the worker would spin for ever and the wait would not end.
    go = true;
    EA::waitForPendingChecks();
    std::vector<Json> events = capture->take();
    ASSERT_EQ(events.size(), 2u);
    for (const Json& e : events) {
        // Both the check's own record and the one from its continuation carry the frame of the
        // request.
        EXPECT_EQ(e["frame"], 5) << "repeatable, whatever the worker's timing";
        EXPECT_NEAR(e["t"].get<double>(), 5 / 60.0, 1e-12);
    }
    PA::setCustomDimension01("main thread");
    // The kept stamp applies to the continuation only; a call from the main thread gets the
    // current frame, 5 + 10 = 15.
    EXPECT_EQ(capture->take().at(0)["frame"], 15);
}
