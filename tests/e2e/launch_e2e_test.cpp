// The whole game from launch, as a player goes through it: Play on the start screen, the splash ad
// watched to its end, a level won, the skin shop and back. Played in the window (under Xvfb), the
// recording of that run replays headless to the same events.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/json_lines.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace {

using Json = nlohmann::json;

constexpr const char* FromLaunch = "wait-scene 0\n" // the start screen shows
                                   "press Play\n"
                                   "wait 1\n"    // the splash ad loads and shows
                                   "ad finish\n" // watched to the end: its close hands over
                                   "wait-scene 1\n"
                                   "wait 0.5\n"
                                   "call GameManager.PayCash 1700\n"
                                   "wait 1\n"
                                   "press SkinShop\n" // on the win panel
                                   "wait-scene 2\n"
                                   "wait 0.5\n"
                                   "press back\n"
                                   "wait-scene 1\n"
                                   "wait 0.5\n";

// What was played: the window's own lines (its size, sound, the GPU's device) and the closing count
// have no counterpart in the headless replay.
std::vector<Json> played(const std::vector<Json>& events) {
    std::vector<Json> out;
    for (const Json& e : events) {
        const std::string text = e.value("text", "");
        if (e["kind"] == "log" && (text.rfind("Window:", 0) == 0 || text.rfind("Sound:", 0) == 0 ||
                                   text.rfind("GPU:", 0) == 0 || text.rfind("Ran ", 0) == 0))
            continue;
        out.push_back(e);
    }
    return out;
}

TEST(LaunchE2E, PlayTheSplashAWonLevelTheShopAndBackAndTheWindowsRecordingReplays) {
    ASSERT_TRUE(lvtest::haveXvfb())
        << "xvfb-run is missing: install xvfb (scripts/setup.sh does) to test the window";
    lvtest::TempDir dir("lv-launch-e2e");
    lvtest::writeText(dir / "launch.txt", FromLaunch);
    const lvtest::ProcessResult windowed =
        lvtest::runInXvfb({"--mute", "--seed", "7", "--data-dir", (dir / "a").string(), "--script",
                           (dir / "launch.txt").string(), "--record", (dir / "take.txt").string(), "--events",
                           (dir / "window.jsonl").string()});
    ASSERT_EQ(windowed.status, 0) << windowed.output;
    const std::vector<Json> events = lvtest::readJsonLines(dir / "window.jsonl");

    std::vector<int> scenes;
    bool splashShown = false, splashClosed = false, won = false;
    for (const Json& e : events) {
        if (e["kind"] == "scene") scenes.push_back(e["index"]);
        if (e["kind"] == "log") {
            splashShown = splashShown || e["text"] == "Splash ad opening.";
            splashClosed = splashClosed || e["text"] == "Splash ad closed.";
        }
        if (e["kind"] == "analytics" && e.value("name", "") == "Grass_success") won = true;
    }
    EXPECT_EQ(scenes, (std::vector<int>{0, 1, 2, 1})) << "start, level, shop, level";
    EXPECT_TRUE(splashShown);
    EXPECT_TRUE(splashClosed);
    EXPECT_TRUE(won) << "the level is won and reported";

    const lvtest::ProcessResult replayed =
        lvtest::runGame({"--headless", "--seed", "7", "--data-dir", (dir / "b").string(), "--script",
                         (dir / "take.txt").string(), "--events", (dir / "replay.jsonl").string()});
    ASSERT_EQ(replayed.status, 0) << replayed.output;
    const std::vector<Json> a = played(events), b = played(lvtest::readJsonLines(dir / "replay.jsonl"));
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << "event " << i;
}

} // namespace
