// The ads played through the game's executable: from launch through the splash ad into a level, a
// rewarded ad closed early and one watched to the end, the consent screen and back; the recording
// replays to the same events. The ads' countdown is 5 s: "ad close" a second in closes one early.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/json_lines.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace {

using Json = nlohmann::json;

// Reduces a run to the events by which two runs can be compared, in their order. The rfind with
// position 0 is a prefix test: it drops log lines that begin with "Ran " and keeps those that
// merely contain it. Every event needs a kind and every log event a text, because [] on a const
// Json cannot add a missing key.
std::vector<Json> played(const std::vector<Json>& events) {
    std::vector<Json> out;
    for (const Json& e : events)
        if (e["kind"] != "dump" && (e["kind"] != "log" || e["text"].get<std::string>().rfind("Ran ", 0) != 0))
            out.push_back(e); // what was played, without the answers of the script's questions
    return out;
}

TEST(AdsE2E, RewardedAdsClosedEarlyAndWatchedPayOnceAndTheRecordingReplays) {
    lvtest::TempDir dir("lv-ads-e2e");
    const std::filesystem::path script = dir / "ads.txt", take = dir / "take.txt";
    lvtest::writeText(script, "wait-scene 1\n"
                              "wait 0.5\n"
                              "call GameManager.watchad\n"
                              "wait 1\n"
                              "ad close\n"
                              "wait 2\n"
                              "call GameManager.watchad\n"
                              "wait 1\n"
                              "ad finish\n"
                              "wait 2\n"
                              "call GoogleAdMobController.LoadUmpScene\n"
                              "wait 0.2\n"
                              "press Agree\n"
                              "wait 0.2\n"
                              "dump\n");
    // Plays one command file and returns its events. name sets both the data folder and the .jsonl
    // beside it, so runs "a" and "b" share no saved progress. The exit status is checked with
    // EXPECT because ASSERT cannot stand in a lambda that returns a value.
    auto run = [&](const std::filesystem::path& commands, const char* name, std::vector<std::string> more) {
        std::vector<std::string> args = {"--headless",
                                         "--data-dir",
                                         (dir / name).string(),
                                         "--script",
                                         commands.string(),
                                         "--events",
                                         (dir / (std::string(name) + ".jsonl")).string()};
        args.insert(args.end(), more.begin(), more.end());
        const lvtest::ProcessResult r = lvtest::runGame(args);
        EXPECT_EQ(r.status, 0) << r.output;
        return lvtest::readJsonLines(dir / (std::string(name) + ".jsonl"));
    };
    const std::vector<Json> first = run(script, "a", {"--record", take.string()});
    std::vector<std::string> closes;
    int rewards = 0;
    Json dump;
    for (const Json& e : first) {
        // The list keeps the order of closing, so the comparison below also proves that the early
        // close came first. The format test leaves out closings of other kinds of ad.
        if (e["kind"] == "ads" && e["event"] == "closed" && e["format"] == "rewarded")
            closes.push_back(e["watched"] ? "watched" : "early");
        if (e["kind"] == "ads" && e["event"] == "reward") ++rewards;
        // A later dump replaces an earlier one. Without a dump the value stays null, and
        // ASSERT_TRUE stops the test before the lookups.
        if (e["kind"] == "dump") dump = e;
    }
    EXPECT_EQ(closes, (std::vector<std::string>{"early", "watched"}));
    EXPECT_EQ(rewards, 1);
    ASSERT_TRUE(dump.is_object());
    // The next test reaches the same 200 with a single watched ad, so the ad closed early added
    // nothing here.
    EXPECT_EQ(dump["progress"]["Money"], 200);
    EXPECT_EQ(dump["progress"]["AdConsent"], 1);
    EXPECT_EQ(dump["scene"]["index"], 1) << "the consent screen returns to the level";

    // The take written by the first run is the script of this one, played on its own data folder.
    const std::vector<Json> second = run(take, "b", {});
    EXPECT_EQ(played(first), played(second));
}

// The "ad close" that ends an ad early above comes 7 s after watchad here, past the 5 s countdown,
// so the close counts as watched and pays.
TEST(AdsE2E, AnAdClosedAfterItsCountdownIsWatchedAndPays) {
    lvtest::TempDir dir("lv-ads-e2e");
    const std::filesystem::path script = dir / "watched.txt";
    lvtest::writeText(script, "wait 3\n"
                              "ad finish\n" // the splash ad waits too
                              "wait-scene 1\n"
                              "wait 0.5\n"
                              "call GameManager.watchad\n"
                              "wait 7\n"
                              "ad close\n"
                              "wait 2\n"
                              "dump\n");
    // With ads.wait=on the script has to end the splash ad itself before wait-scene 1; the test
    // above runs without the option and needs no such step.
    const lvtest::ProcessResult r =
        lvtest::runGame({"--headless", "--sdk", "ads.wait=on", "--data-dir", (dir / "data").string(),
                         "--script", script.string(), "--events", (dir / "events.jsonl").string()});
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> closes;
    Json dump;
    for (const Json& e : lvtest::readJsonLines(dir / "events.jsonl")) {
        if (e["kind"] == "ads" && e["event"] == "closed" && e["format"] == "rewarded")
            closes.push_back(e["watched"] ? "watched" : "early");
        if (e["kind"] == "dump") dump = e;
    }
    EXPECT_EQ(closes, std::vector<std::string>{"watched"});
    ASSERT_TRUE(dump.is_object());
    EXPECT_EQ(dump["progress"]["Money"], 200);
}

} // namespace
