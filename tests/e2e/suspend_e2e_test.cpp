// The game suspended in the background and paused, played through the game's executable: nothing of
// the game runs there while the device clock runs on, and the app-open ad on return follows it.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/json_lines.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_file.h"

namespace {

using Json = nlohmann::json;

// Runs a script headless in its own data folder; its events, and with record its recording.
std::vector<Json> runScript(const lvtest::TempDir& dir, const std::string& name, const std::string& text,
                            bool record = false) {
    const std::filesystem::path script = dir / (name + ".txt"), events = dir / (name + ".jsonl");
    lvtest::writeText(script, text);
    std::vector<std::string> args = {"--headless",    "--data-dir", (dir / name).string(), "--script",
                                     script.string(), "--events",   events.string()};
    if (record) args.insert(args.end(), {"--record", (dir / (name + ".take")).string()});
    const lvtest::ProcessResult r = lvtest::runGame(args);
    EXPECT_EQ(r.status, 0) << name << ": " << r.output;
    return lvtest::readJsonLines(events);
}

int count(const std::vector<Json>& events, const std::string& kind, const std::string& event,
          const std::string& format = "") {
    int n = 0;
    for (const Json& e : events)
        if (e.value("kind", "") == kind && e.value("event", "") == event &&
            (format.empty() || e.value("format", "") == format))
            ++n;
    return n;
}

// What was played: the events without the answers to the script's questions and the closing line.
std::vector<Json> played(const std::vector<Json>& events) {
    std::vector<Json> out;
    for (const Json& e : events)
        if (e["kind"] != "dump" && (e["kind"] != "log" || e["text"].get<std::string>().rfind("Ran ", 0) != 0))
            out.push_back(e);
    return out;
}

// A finger held toward the water and the ad timer running: in the background or paused for a minute,
// the mower does not drive into the water and no interstitial shows; nothing happens at all there,
// and back in the game the finger has been lifted.
TEST(SuspendE2E, NothingOfTheGameRunsWhileItIsSuspended) {
    lvtest::TempDir dir("lv-suspend-e2e");
    for (const std::string kind : {"background", "pause"}) {
        SCOPED_TRACE(kind);
        const std::vector<Json> events =
            runScript(dir, kind,
                      "wait-scene 1\ndrive-to 0.5 -0.7\ntouch down 270 240\nframes 1\ntouch move 210 240\n" +
                          kind + " on\ndump\nwait 5\ndump\nwait 55\ndump\n" + kind + " off\nwait 3\ndump\n");
        std::vector<size_t> dumps;
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i]["kind"] == "dump") dumps.push_back(i);
        ASSERT_EQ(dumps.size(), 4u);
        EXPECT_EQ(dumps[2] - dumps[0], 2u) << "an event while suspended: " << events[dumps[0] + 1];
        for (size_t d : {dumps[1], dumps[2]}) {
            EXPECT_EQ(events[d]["frame"], events[dumps[0]]["frame"]);
            EXPECT_EQ(events[d]["t"], events[dumps[0]]["t"]);
            EXPECT_EQ(events[d]["texts"], events[dumps[0]]["texts"]) << "the ad timer stands still";
        }
        for (const Json& e : events)
            EXPECT_FALSE(e["kind"] == "log" && e["text"] == "Failed")
                << "the level was lost at t = " << e["t"];
        EXPECT_EQ(count(events, "ads", "show", "interstitial"), 1) << "the splash ad only";
        EXPECT_EQ(events[dumps[3]]["panels"], Json::array());
    }
}

// The app-open ad on return from the background: shown after a minute there (no unseen interstitial
// suppresses it), expired after four hours of the device clock there, and neither asked for nor
// suppressed by a pause. Each run's recording replays to the same events.
TEST(SuspendE2E, TheAppOpenAdOnReturnFollowsTheDeviceClockAndNotAPause) {
    lvtest::TempDir dir("lv-appopen-e2e");
    struct Case {
        const char* name;
        const char* play;
        int appOpenShows;
        int appStates; // after the first return's two
    };
    const Case cases[] = {
        {"minute", "background on\nwait 60\nbackground off\n", 1, 2},
        {"four-hours", "background on\nwait 14401\nbackground off\n", 0, 2},
        {"pause", "pause on\nwait 60\npause off\nwait 1\n", 0, 0},
        {"pause-then-background", "pause on\nwait 60\npause off\nbackground on\nbackground off\n", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first return after the splash ad shows none: the game's own ad was the last one.
        const std::string text =
            "wait-scene 1\nbackground on\nbackground off\nwait 1\n" + std::string(c.play) + "wait 1\n";
        const std::vector<Json> events = runScript(dir, c.name, text, true);
        EXPECT_EQ(count(events, "ads", "show", "app-open"), c.appOpenShows);
        EXPECT_EQ(count(events, "ads", "app-state"), 2 + c.appStates);
        EXPECT_EQ(count(events, "ads", "show", "interstitial"), 1) << "the splash ad only";

        const std::vector<Json> replay = runScript(dir, std::string(c.name) + "-replay",
                                                   lvtest::readText(dir / (std::string(c.name) + ".take")));
        EXPECT_EQ(played(replay), played(events));
    }
}

} // namespace
