// The service layer of the outside services (suites JsonLinesFile, SdkServices).
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/core.h"
#include "platform/core/events.h"
#include "platform/sdk/jsonl.h"
#include "platform/sdk/sdk.h"
#include "tests/support/event_capture.h"
#include "tests/support/json_lines.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_file.h"

using Json = nlohmann::ordered_json;
namespace sdk = lv::sdk;

namespace {

// Gives the lines of a file without their newlines. A file that cannot be opened gives an empty
// list, and a last line with no newline still counts, so a test that cares about the final newline
// has to compare the raw text instead.
std::vector<std::string> lines(const std::filesystem::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

} // namespace

// ---------------------------------------------------------------- bounded JSON-lines files

TEST(JsonLinesFile, ATornTailIsEndedBeforeTheNextLine) {
    lvtest::TempDir dir("lv-jsonl");
    const auto file = dir / "calls.jsonl";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes it,
    // so the torn bytes are in the file before open() looks at it.
    std::ofstream(file, std::ios::binary) << "{\"a\":1}\n{\"b\":"; // killed in the middle of a line
    sdk::JsonLinesFile out;
    ASSERT_EQ(out.open(file), "");
    ASSERT_EQ(out.append("{\"c\":3}"), "");
    // The torn piece is kept and only gets its newline. Without that, the new line would be glued
    // to it and both would be unreadable.
    EXPECT_EQ(lvtest::readText(file), "{\"a\":1}\n{\"b\":\n{\"c\":3}\n");
    // A whole last line is left as it is.
    out.close();
    ASSERT_EQ(out.open(file), "");
    ASSERT_EQ(out.append("{\"d\":4}"), "");
    EXPECT_EQ(lines(file).back(), "{\"d\":4}");
    // The four lines are a, the torn b, c and d. A newline added without need on reopening would
    // show up as a fifth, empty line.
    EXPECT_EQ(lines(file).size(), 4u);
}

TEST(JsonLinesFile, RotatesAtTheCapKeepingOnePreviousFile) {
    lvtest::TempDir dir("lv-jsonl");
    const auto file = dir / "calls.jsonl";
    const auto previous = dir / "calls.jsonl.1";
    sdk::JsonLinesFile out;
    ASSERT_EQ(out.open(file, 100), "");
    const std::string line(39, 'x'); // 40 bytes a line with its newline
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(out.append(line), "");
    EXPECT_FALSE(std::filesystem::exists(previous));
    ASSERT_EQ(out.append(line), ""); // 120 > 100: the first two move aside
    EXPECT_EQ(lines(previous).size(), 2u);
    EXPECT_EQ(lines(file).size(), 1u);
    // Traced from one x line of 40 bytes: the first y makes 80, the second would make 120 and so
    // moves x and y aside, the third makes 80 again, and the fourth moves the second and third y
    // aside. That leaves two y lines in the previous file and one in the current file.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(out.append(std::string(39, 'y')), "");
    // Only one previous file: the x lines are gone, and no file is over the cap.
    EXPECT_FALSE(std::filesystem::exists(dir / "calls.jsonl.2"));
    EXPECT_LE(std::filesystem::file_size(file), 100u);
    EXPECT_LE(std::filesystem::file_size(previous), 100u);
    EXPECT_EQ(lines(previous), std::vector<std::string>(2, std::string(39, 'y')));
    // Reopened, the size already written counts.
    out.close();
    ASSERT_EQ(out.open(file, 100), "");
    // If the count started at zero after reopening, the file could grow past its cap by whatever
    // it already held.
    EXPECT_EQ(out.size(), std::filesystem::file_size(file));
}

TEST(JsonLinesFile, ALineLongerThanTheCapIsWrittenWholeInAFileOfItsOwn) {
    lvtest::TempDir dir("lv-jsonl");
    const auto file = dir / "calls.jsonl";
    sdk::JsonLinesFile out;
    // The long line takes 100001 bytes with its newline against a cap of 1000. It is neither cut
    // nor refused. The short line moves aside first, so the long one stands alone.
    ASSERT_EQ(out.open(file, 1000), "");
    ASSERT_EQ(out.append("short"), "");
    const std::string longLine(100000, 'z');
    ASSERT_EQ(out.append(longLine), "");
    EXPECT_EQ(lines(file), std::vector<std::string>{longLine});
    EXPECT_EQ(lines(dir / "calls.jsonl.1"), std::vector<std::string>{"short"});
}

// Lines over the pipe-buffer size from two descriptors and several threads never interleave: each is
// one write on an O_APPEND descriptor (buffered writes of such lines tear each other apart).
TEST(JsonLinesFile, LongLinesFromManyWritersStayWhole) {
    lvtest::TempDir dir("lv-jsonl");
    const auto file = dir / "calls.jsonl";
    // Two objects on the same path give two descriptors, and each is shared by two threads. This
    // covers both ways in which writers can meet.
    sdk::JsonLinesFile a, b;
    // The cap is 1 GiB while the test writes under 2 MB, so no rotation can move lines out of the
    // file that is counted at the end.
    ASSERT_EQ(a.open(file, 1u << 30), "");
    ASSERT_EQ(b.open(file, 1u << 30), "");
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            sdk::JsonLinesFile& out = t % 2 ? a : b;
            // The length and the letter both come from t, so a line can be checked by itself: one
            // made of c must be exactly 9002 long. The thread's lambda takes t by value because
            // the loop goes on changing it.
            const std::string line(9000 + t, static_cast<char>('a' + t));
            for (int i = 0; i < 50; ++i)
                out.append(line);
        });
    for (auto& w : writers)
        w.join();
    const auto all = lines(file);
    ASSERT_EQ(all.size(), 200u);
    for (const std::string& line : all) {
        // An empty line has no front(), so the test must stop before the checks below use it.
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line, std::string(line.size(), line.front()));
        EXPECT_EQ(line.size(), 9000u + static_cast<size_t>(line.front() - 'a'));
    }
}

// A failed open() returns a message with the file's name in it and leaves the object closed. A
// later append() then reports an error too, instead of dropping the line silently.
TEST(JsonLinesFile, AFolderInThePlaceOfTheFileIsAnError) {
    lvtest::TempDir dir("lv-jsonl");
    std::filesystem::create_directory(dir / "calls.jsonl");
    sdk::JsonLinesFile out;
    EXPECT_NE(out.open(dir / "calls.jsonl").find("calls.jsonl"), std::string::npos);
    EXPECT_FALSE(out.isOpen());
    EXPECT_NE(out.append("x"), "");
}

// ---------------------------------------------------------------- the service layer

namespace {

// Reads a value the SDK callbacks set, in its update.
class Reader : public lv::Behaviour<Reader> {
public:
    // Not owned, and read without a null check, so it must be set before the engine's first step
    // after the component is added.
    int* value = nullptr;
    std::vector<int> seen;
    void update() override { seen.push_back(*value); }
};

// Gives each test an engine with the services open on it, a temporary data folder, default options
// and a device clock that starts at 1000. The close in TearDown comes before the members are
// destroyed, so the engine and the folder still exist at that moment.
struct SdkServices : ::testing::Test {
    lvtest::TempDir dir{"lv-sdk"};
    lv::Engine engine;
    void SetUp() override { ASSERT_EQ(sdk::open(engine, {dir.path(), {}, 1000}), ""); }
    void TearDown() override { sdk::close(); }
};

} // namespace

TEST_F(SdkServices, CallbacksRunAtTheSdkPointBeforeTheUpdatesNeverInsideThePost) {
    int value = 0;
    Reader& reader = engine.createObject("R").addComponent<Reader>();
    reader.value = &value;
    // This frame runs before anything is posted, which accounts for the 0 at the head of the list
    // checked below.
    engine.step();
    sdk::post([&] { value = 1; });
    EXPECT_EQ(value, 0) << "not inside the call";
    EXPECT_EQ(sdk::pendingCallbacks(), 1u);
    engine.step();
    EXPECT_EQ(reader.seen, (std::vector<int>{0, 1})) << "the update of the next frame sees it";
    // A callback posted by a callback waits for the next frame.
    sdk::post([&] {
        sdk::post([&] { value = 3; });
        value = 2;
    });
    // Only the outer callback may run in this step. If the queue were drained until empty, the
    // inner one would run as well and value would already be 3.
    engine.step();
    EXPECT_EQ(value, 2);
    engine.step();
    EXPECT_EQ(value, 3);
}

TEST_F(SdkServices, AnAppStateListenerThatThrowsAnythingIsLoggedAndTheRestStillHear) {
    lv::LogCapture log;
    std::vector<bool> heard;
    // An int is not a std::exception and has no message to show, hence the "unknown exception" in
    // the log line expected below.
    const int thrower = sdk::subscribeAppState([](bool) { throw 5; });
    const int listener = sdk::subscribeAppState([&](bool background) { heard.push_back(background); });
    engine.setBackground(true);
    engine.setBackground(false);
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
    // One line for each of the two state changes: a listener that throws stays subscribed and is
    // called again.
    EXPECT_EQ(log.count("Exception in an app-state listener: unknown exception"), 2);
    sdk::unsubscribeAppState(thrower);
    engine.setBackground(true);
    EXPECT_EQ(heard.size(), 3u);
    // Still two after a third change, so the unsubscribed listener was not called again.
    EXPECT_EQ(log.count(lv::LogLevel::Error), 2);
    // The listener holds a reference to the local `heard`, while the services stay open until
    // TearDown, so it has to go before the test body ends.
    sdk::unsubscribeAppState(listener);
}

TEST_F(SdkServices, APostFromAnotherThreadRunsOnTheMainThread) {
    std::thread::id ranOn;
    std::thread worker([&] { sdk::post([&] { ranOn = std::this_thread::get_id(); }); });
    // Joining first makes sure the callback is queued before the step. Otherwise the step could
    // find an empty queue and ranOn would stay unset.
    worker.join();
    engine.step();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(SdkServices, AThrowingCallbackIsLoggedAndTheRestStillRun) {
    lv::LogCapture log;
    bool after = false;
    sdk::post([] { throw std::runtime_error("broken listener"); });
    // Posted after the throwing callback, so it shows that the rest of the queue survives the
    // exception.
    sdk::post([&] { after = true; });
    engine.step();
    EXPECT_TRUE(after);
    EXPECT_TRUE(log.contains("broken listener", lv::LogLevel::Error));
}

TEST_F(SdkServices, OptionsAreCheckedAgainstWhatTheyTake) {
    // The table stores only a pointer to these characters, so the string must live as long as the
    // cases do.
    const std::string longText(201, 'e');
    struct Case {
        const char* name;
        const char* value;
        bool good;
    };
    // Accepted values stay set from one case to the next, so the order matters: "maybe" is tried
    // while ads.fill is "off", and a refused value that reset the option to its default "on" would
    // be caught.
    const Case cases[] = {
        {"ads.fill", "off", true},
        {"ads.fill", "maybe", false},
        {"ads.latency", "2.5", true},
        {"ads.latency", "-1", false},
        {"ads.latency", "nan", false},
        {"ads.latency", "1e10", false},
        {"ads.splash.latency", "-", true},
        {"ads.splash.latency", "15", true},
        {"ads.unit.banner", "ca-app-pub-1234567890123456/1234567890", true},
        {"ads.unit.banner", "ca-app-pub-123/1", false},
        {"ads.test-device", "0123456789ABCDEF0123456789ABCDEF", true},
        {"ads.test-device", "0123456789abcdef0123456789abcdef", false},
        {"ads.load-error", "Timeout.", true},
        {"ads.load-error", "bad\x01text", false},
        {"ads.load-error", "Error #3", false}, // a script would read it as a comment
        {"ads.load-error", longText.c_str(), false},
        {"analytics.dependency", "UnavailableMissing", true},
        {"analytics.dependency", "Sometimes", false},
        {"no.such", "1", false},
    };
    for (const Case& c : cases) {
        // Read before the attempt, to compare afterwards. The unknown name is left out, as it has
        // no value to read.
        const std::string before = std::string(c.name) == "no.such" ? "" : sdk::option(c.name);
        const std::string error = sdk::setOption(c.name, c.value);
        EXPECT_EQ(error.empty(), c.good) << c.name << "=" << c.value << ": " << error;
        if (!c.good) {
            EXPECT_NE(error.find(c.name), std::string::npos) << "the error names the option: " << error;
            if (std::string(c.name) != "no.such") {
                EXPECT_EQ(sdk::option(c.name), before) << "unchanged";
            }
        }
    }
    sdk::resetOptions();
    EXPECT_EQ(sdk::option("ads.fill"), "on");
    EXPECT_EQ(sdk::option("ads.splash.latency"), "-");
    // Every option has a default that its own check accepts.
    for (const sdk::OptionInfo& info : sdk::options())
        EXPECT_EQ(sdk::checkOption(info.name, info.defaultValue), "") << info.name;
}

TEST_F(SdkServices, TheDeviceClockRunsWithUnscaledFrameTimeAndCanBeSet) {
    EXPECT_DOUBLE_EQ(sdk::DeviceClock::now(), 1000);
    // With scaled time standing still, only unscaled frame time can move the clock, and the 60
    // frames are expected to add one second.
    lv::Time::setTimeScale(0); // paused game: the device's clock still runs
    engine.run(60);
    EXPECT_NEAR(sdk::DeviceClock::now(), 1001, 1e-6);
    sdk::DeviceClock::advance(4 * 3600);
    EXPECT_NEAR(sdk::DeviceClock::now(), 1001 + 4 * 3600, 1e-6);
    sdk::DeviceClock::set(5);
    EXPECT_DOUBLE_EQ(sdk::DeviceClock::now(), 5);
    // Opening with no start time takes the system's.
    sdk::close();
    // The clock was just set to 5, so a value above 1.7e9, counted in seconds, shows that open()
    // replaced it with the system's time.
    ASSERT_EQ(sdk::open(engine, {}), "");
    EXPECT_GT(sdk::DeviceClock::now(), 1.7e9);
}

TEST_F(SdkServices, CommandsAreCheckedRunAndHandedToTheRecorder) {
    struct Case {
        const char* line;
        bool good;
    };
    // Checking looks at the wording only and runs nothing. "ad close" is therefore good here
    // although no ad is showing, while running it further down gives an error.
    const Case cases[] = {
        {"network off", true},
        {"network", false},
        {"network maybe", false},
        {"ad finish", true},
        {"ad close", true},
        {"ad click", true},
        {"ad banner open", true},
        {"ad dance", false},
        {"ad", false},
        {"sdk ads.fill off", true},
        {"sdk ads.fill", false},
        {"sdk ads.nothing on", false},
        {"device-clock set 0", true},
        {"device-clock advance -60", true},
        {"device-clock set -1", false},
        {"device-clock advance inf", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sdk::checkCommand(c.line).empty(), c.good) << c.line << ": " << sdk::checkCommand(c.line);

    std::vector<std::string> recorded;
    // The recorder keeps a reference to the local list, so it is removed again before the test
    // ends.
    sdk::setCommandRecorder([&](const std::string& line) { recorded.push_back(line); });
    EXPECT_EQ(sdk::runCommand("network off"), "");
    EXPECT_EQ(engine.reachability(), lv::NetworkReachability::NotReachable);
    // The extra blanks are accepted but not kept: the recorder gets "network on" with a single
    // one.
    EXPECT_EQ(sdk::runCommand("network   on"), "");
    EXPECT_NE(engine.reachability(), lv::NetworkReachability::NotReachable);
    // The quotes keep the words together as one value. They are not part of the option, but the
    // recorded line keeps them, so that it can be read back as a command.
    EXPECT_EQ(sdk::runCommand("sdk ads.load-error \"No ad to show.\""), "");
    EXPECT_EQ(sdk::option("ads.load-error"), "No ad to show.");
    EXPECT_EQ(sdk::runCommand("device-clock advance 60"), "");
    // The fixture's start of 1000 plus 60. No frame has run in this test, so the sum is exact.
    EXPECT_DOUBLE_EQ(sdk::DeviceClock::now(), 1060);
    EXPECT_EQ(sdk::runCommand("ad close"), "no ad is showing") << "nothing to close: not recorded";
    sdk::setCommandRecorder(nullptr);
    EXPECT_EQ(recorded,
              (std::vector<std::string>{"network off", "network on", "sdk ads.load-error \"No ad to show.\"",
                                        "device-clock advance 60"}));
    // What was recorded reads back the same.
    EXPECT_EQ(sdk::checkCommand(recorded[2]), "");
}

TEST_F(SdkServices, OpenSetsTheGivenOptionsAndStopsAtABadOne) {
    // SetUp has already opened the services, so they are closed before being opened with other
    // options.
    sdk::close();
    EXPECT_EQ(sdk::open(engine, {dir.path(), {{"ads.fill", "off"}, {"ads.latency", "3"}}, {}}), "");
    EXPECT_EQ(sdk::option("ads.fill"), "off");
    EXPECT_EQ(sdk::option("ads.latency"), "3");
    sdk::close();
    EXPECT_NE(sdk::open(engine, {dir.path(), {{"ads.latency", "-3"}}, {}}), "");
    // close() is called after the failed open() too, before the next attempt.
    sdk::close();
    EXPECT_EQ(sdk::open(engine, {dir.path(), {}, {}}), "");
    EXPECT_EQ(sdk::option("ads.fill"), "on") << "a new open starts from the defaults";
}

TEST_F(SdkServices, EveryChannelWritesItsFileInTheDataFolder) {
    // The first name is the kind under which the event capture below finds the records, the second
    // is the file in the data folder, and the last one heads the error line in the log.
    sdk::Channel channel("probe", "probe.jsonl", "Probe");
    sdk::setDataFolder(dir.path());
    auto capture = std::make_shared<lvtest::KindCapture>("probe");
    lv::Events::addSink(capture);
    channel.record({{"call", "one"}});
    // The sink is removed before the later records, so the capture holds exactly one event.
    lv::Events::removeSink(capture);
    EXPECT_EQ(lines(dir / "probe.jsonl"), std::vector<std::string>{"{\"call\":\"one\"}"});
    ASSERT_EQ(capture->events.size(), 1u);
    EXPECT_EQ(capture->events[0]["call"], "one");
    // A folder that cannot be written: one error line, then events only.
    lvtest::writeText(dir / "blocker", "");
    lv::LogCapture log;
    channel.setFolder(dir / "blocker" / "sub");
    channel.record({{"call", "two"}});
    channel.record({{"call", "three"}});
    // Two records failed to reach a file but only one error is logged, so a lasting failure does
    // not fill the log.
    EXPECT_EQ(log.count(lv::LogLevel::Error), 1);
    EXPECT_TRUE(log.contains("Probe cannot write", lv::LogLevel::Error));
}

// Uses no fixture, because the first engine has to be destroyed in the middle of the test while
// the services are still open.
TEST(SdkServicesLife, WhatIsQueuedGoesWithItsEngine) {
    bool ran = false;
    {
        lv::Engine first;
        ASSERT_EQ(sdk::open(first, {}), "");
        // The callback is still queued when the block ends, as no step follows. `ran` is declared
        // outside, so it outlives both engines.
        sdk::post([&] { ran = true; });
    }
    lv::Engine second;
    // Attaches the services to the new engine without closing them first, so a callback left in
    // the queue would run in the next step.
    sdk::attach(second);
    second.step();
    EXPECT_FALSE(ran) << "a callback of the first engine's objects never reaches the second";
    sdk::close();
}
