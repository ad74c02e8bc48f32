// The level played through the game's executable, with scripts and the event stream.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/prefs/prefs.h"
#include "scenes/level_art.h"
#include "tests/support/json_lines.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_file.h"

using namespace game;

namespace {

using Json = nlohmann::json;
constexpr double Frame = 1.0 / 60;
// Scripts run from frame 0: the start scene hands over to the level in the second frame.
const std::string ToTheLevel = "wait-scene 1\n";

struct GameRun {
    int status = -1;
    std::string output;
    std::vector<Json> events;

    std::vector<Json> of(const std::string& kind) const {
        std::vector<Json> out;
        for (const Json& e : events)
            if (e.value("kind", "") == kind) out.push_back(e);
        return out;
    }
    std::vector<Json> logLines(const std::string& text) const {
        std::vector<Json> out;
        for (const Json& e : of("log"))
            if (e.value("text", "") == text) out.push_back(e);
        return out;
    }
    // Analytics calls of one kind ("logEvent", "addProgressionEvent") and name.
    std::vector<Json> analytics(const std::string& call, const std::string& name) const {
        std::vector<Json> out;
        for (const Json& e : of("analytics"))
            if (e.value("call", "") == call && e.value("name", "") == name) out.push_back(e);
        return out;
    }
};

// A game folder: its saved progress, and runs of the game on it.
class Game {
public:
    std::string data() const { return (dir_ / "data").string(); }

    GameRun play(const std::vector<std::string>& flags) {
        const std::filesystem::path events = dir_ / fmt::format("events{}.jsonl", ++runs_);
        std::vector<std::string> args{"--headless", "--data-dir", data(), "--events", events.string()};
        args.insert(args.end(), flags.begin(), flags.end());
        lvtest::ProcessResult p = lvtest::runGame(args);
        return {p.status, p.output, lvtest::readJsonLines(events)};
    }
    // A script that starts in the level, once the start scene has handed over.
    GameRun script(const std::string& text, std::vector<std::string> flags = {}) {
        return scriptFromLaunch(ToTheLevel + text, std::move(flags));
    }
    // A script from frame 0, on the start scene.
    GameRun scriptFromLaunch(const std::string& text, std::vector<std::string> flags = {}) {
        const std::filesystem::path file = dir_ / fmt::format("script{}.txt", runs_ + 1);
        lvtest::writeText(file, text);
        flags.insert(flags.begin(), {"--script", file.string()});
        return play(flags);
    }
    // Saved progress written before the game runs, as an earlier session would have left it.
    void store(const std::map<std::string, int>& values) {
        std::unique_ptr<lv::PrefsStore> prefs = lv::PrefsStore::open(data());
        for (const auto& [key, value] : values)
            prefs->setInt(key, value);
    }
    const lvtest::TempDir& dir() const { return dir_; }

private:
    lvtest::TempDir dir_{"lv-e2e"};
    int runs_ = 0;
};

// The dump's label texts by object name, and its saved progress.
Json lastDump(const GameRun& run) {
    std::vector<Json> dumps = run.of("dump");
    return dumps.empty() ? Json() : dumps.back();
}

TEST(LevelE2E, FreshProgressShowsLevelOneAndAnEmptyWallet) {
    Game game;
    GameRun run = game.script("dump\n");
    ASSERT_EQ(run.status, 0) << run.output;
    const Json dump = lastDump(run);
    EXPECT_EQ(dump["scene"], Json::parse(R"({"index":1,"name":"Level"})"));
    EXPECT_EQ(dump["texts"]["LevelText"], "Level 1");
    EXPECT_EQ(dump["texts"]["MoneyText"], "0");
    EXPECT_FALSE(dump["progress"].contains("Money"));
    EXPECT_TRUE(dump["panels"].empty()) << dump["panels"];

    std::vector<Json> scenes = run.of("scene");
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes[0]["index"], 0);
    EXPECT_EQ(scenes[1]["index"], 1);
    EXPECT_EQ(run.analytics("addProgressionEvent", "MowrStart1").size(), 1u);
}

// The grass-land index the level draws with a seed: the one land of the scene that exists.
int landIndex(Game& game, const std::string& seed) {
    std::string text;
    for (const scenes::art::LandLook& look : scenes::art::landLooks)
        text += std::string("object ") + look.name + "\n";
    GameRun run = game.script(text, {"--seed", seed});
    std::vector<Json> answers = run.of("object");
    for (size_t i = 0; i < answers.size(); ++i)
        if (answers[i]["exists"] == true) return static_cast<int>(i);
    return -1;
}

TEST(LevelE2E, TheAutopilotWinsTheLevelAndBothWinReportsAreSent) {
    Game game;
    const int land = landIndex(game, "5");
    ASSERT_GE(land, 0);
    GameRun run = game.play({"--autoplay", "--seed", "5"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("autoplay: won after"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("earned"), std::string::npos);

    const Json won = Json::parse(fmt::format(
        R"([["level_name","Grass CompleteEvent {}"],["number_of_attempts",1],["elapsed_time_sec",1],["hint_used",1]])",
        land));
    std::vector<Json> success = run.analytics("logEvent", "Grass_success");
    ASSERT_FALSE(success.empty());
    EXPECT_EQ(success.front()["parameters"], won);
    std::vector<Json> complete = run.analytics("addProgressionEvent", "MowrComplete1");
    ASSERT_EQ(complete.size(), success.size());
    EXPECT_EQ(complete.front()["status"], "Complete");
    EXPECT_EQ(complete.front()["frame"], success.front()["frame"]);
    EXPECT_TRUE(run.analytics("logEvent", "Grass_fail").empty());
    EXPECT_TRUE(run.logLines("Failed").empty());
}

TEST(LevelE2E, DrivingIntoWaterFailsOnceASecondLater) {
    Game game;
    const int land = landIndex(game, "1");
    // Off the island's open west edge (the channel's shores have kerbs); the mower's place after
    // every frame.
    std::string text = "drive-to 0.5 -0.7\ntouch down 270 240\nframes 1\ntouch move 210 240\n";
    for (int i = 0; i < 90; ++i)
        text += "frames 1\nobject Truck\n";
    text += "touch up\nwait 3\ndump\n";
    GameRun run = game.script(text, {"--seed", "1"});
    ASSERT_EQ(run.status, 0) << run.output;

    // The water's surface is its object's height; the cutter's bottom is at most 0.1 below the truck's.
    std::vector<Json> water = game.script("tagged Water\n").of("tagged");
    ASSERT_EQ(water.size(), 1u);
    const double surface = water[0]["objects"][0]["position"][1];
    double firstBelow = -1, firstUnder = -1;
    for (const Json& o : run.of("object")) {
        const double y = o["position"][1];
        if (firstBelow < 0 && y < surface + 0.1) firstBelow = o["t"];
        if (firstUnder < 0 && y <= surface) firstUnder = o["t"];
    }
    ASSERT_GE(firstBelow, 0) << "the mower never reached the water";
    ASSERT_GE(firstUnder, 0);

    std::vector<Json> failed = run.logLines("Failed");
    ASSERT_EQ(failed.size(), 1u);
    const double touched = failed[0]["t"].get<double>() - 1.0;
    EXPECT_GE(touched, firstBelow - Frame - 1e-9);
    EXPECT_LE(touched, firstUnder + Frame + 1e-9);

    const Json lost = Json::parse(fmt::format(
        R"([["level_name","Grass {}"],["number_of_attempts",1],["elapsed_time_sec",1],["hint_used",1]])",
        land));
    std::vector<Json> fail = run.analytics("logEvent", "Grass_fail");
    ASSERT_EQ(fail.size(), 1u);
    EXPECT_EQ(fail[0]["parameters"], lost);
    EXPECT_EQ(fail[0]["frame"], failed[0]["frame"]);
    std::vector<Json> progression = run.analytics("addProgressionEvent", "MowrFail1");
    ASSERT_EQ(progression.size(), 1u);
    EXPECT_EQ(progression[0]["frame"], failed[0]["frame"]);
    EXPECT_EQ(lastDump(run)["panels"], Json::parse(R"(["RetryPanel"])"));
}

TEST(LevelE2E, PThenRStartsOverAtLevelOneWithAnEmptyWallet) {
    Game game;
    game.store({{"LevelNo", 3}, {"Money", 500}, {"CapacityVal", 7}});
    GameRun run = game.script("dump\n"
                              "key down P\nframes 1\nkey up P\n"
                              "press Erase\nframes 2\n"
                              "key down R\nframes 1\nkey up R\nframes 2\n"
                              "dump\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<Json> dumps = run.of("dump");
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_EQ(dumps[0]["texts"]["LevelText"], "Level 3");
    EXPECT_EQ(dumps[0]["texts"]["MoneyText"], "500");
    EXPECT_EQ(dumps[1]["texts"]["LevelText"], "Level 1");
    EXPECT_EQ(dumps[1]["texts"]["MoneyText"], "0");
    EXPECT_EQ(dumps[1]["progress"], Json::object());
    EXPECT_EQ(dumps[1]["sliders"]["GrassMeter"]["max"], 200.0); // the default capacity of 5 again
    EXPECT_EQ(run.of("scene").size(), 4u); // start, level, the level erased, the level again
}

TEST(LevelE2E, NextOnLevelFourGoesToLevelFive) {
    Game game;
    game.store({{"LevelNo", 4}});
    GameRun run = game.script("call GameManager.PayCash 1700\nwait 0.5\npress Next\nframes 2\ndump\n");
    ASSERT_EQ(run.status, 0) << run.output;
    const Json dump = lastDump(run);
    EXPECT_EQ(dump["texts"]["LevelText"], "Level 5");
    EXPECT_EQ(dump["progress"]["LevelNo"], 5);
    EXPECT_EQ(run.analytics("addProgressionEvent", "MowrComplete4").size(), 1u);
    EXPECT_EQ(run.analytics("addProgressionEvent", "MowrStart5").size(), 1u);
}

TEST(LevelE2E, ScriptErrorsStopTheRunWithTheLineNumber) {
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"dump\nwait 1\nfly 3\n", "script:4: unknown command \"fly\""},
        {"wait 0.5\npress Next\ndump\n", "script:3: button \"Next\" is not active"},
        {"call GameManager.Nothing\n", "script:2: unknown action GameManager.Nothing"},
        {"call GameManager.PayCash lots\n", "script:2: GameManager.PayCash takes a number"},
        {"call GameManager.PayCash 1e10\n",
         "script:2: GameManager.PayCash: argument 1e+10 is out of range: it takes a whole number from "
         "-2147483648 to 2147483647"},
        {"call GameManager.LessCash -2147483649\n",
         "script:2: GameManager.LessCash: argument -2147483649 is out"},
        {"call GameManager.PayCash 2.5\n",
         "script:2: GameManager.PayCash: argument 2.5 is not a whole number"},
        {"call Cutter.IncreaseBladeLength 1e39\n",
         "script:2: Cutter.IncreaseBladeLength: argument 1e+39 is out of range"},
    };
    for (const Case& c : cases) {
        Game game;
        GameRun run = game.script(c.script); // from the level: one line more

        EXPECT_EQ(run.status, 2) << c.script;
        EXPECT_NE(run.output.find(c.error), std::string::npos) << run.output;
        EXPECT_TRUE(run.of("dump").empty()) << c.script;
    }
}

TEST(LevelE2E, TheWalletStopsAtTheIntMaximum) {
    Game game;
    game.store({{"Money", 2147483000}});
    GameRun run = game.script("call GameManager.PayCash 2000\ndump\n");
    ASSERT_EQ(run.status, 0) << run.output;
    const Json dump = lastDump(run);
    EXPECT_EQ(dump["texts"]["MoneyText"], "2147483647");
    EXPECT_EQ(dump["progress"]["Money"], 2147483647);
}

// Stored values that would stall the level (no sale in 600 s, a mower that never fills) read as
// their defaults with one warning each, and the autopilot still wins.
TEST(LevelE2E, BadStoredValuesFallBackAndTheLevelIsStillWon) {
    Game game;
    {
        std::unique_ptr<lv::PrefsStore> prefs = lv::PrefsStore::open(game.data());
        prefs->setFloat("BladeLengthVal", std::numeric_limits<float>::quiet_NaN());
        prefs->setFloat("BladeSpeedVal", std::numeric_limits<float>::infinity());
        prefs->setInt("CapacityVal", std::numeric_limits<int>::max());
        prefs->setString("Money", "lots");
        prefs->setFloat("LevelNo", 2.0f);
    }
    GameRun run = game.play({"--autoplay", "--seed", "5"});
    ASSERT_EQ(run.status, 0) << run.output.substr(0, 2000);
    EXPECT_NE(run.output.find("autoplay: won after"), std::string::npos);
    for (const char* key : {"BladeLengthVal", "BladeSpeedVal", "CapacityVal", "Money", "LevelNo"}) {
        int warnings = 0;
        for (const Json& e : run.of("log"))
            if (e.value("level", "") == "warning" &&
                e.value("text", "").find("\"" + std::string(key) + "\"") != std::string::npos)
                ++warnings;
        EXPECT_EQ(warnings, 1) << key;
    }
    EXPECT_EQ(run.analytics("addProgressionEvent", "MowrComplete1").size(), 1u);
}

// Events by frame, each frame's in a fixed order: the analytics dependency check reports from a
// worker thread, so within its frame it may come before or after the main thread's lines.
std::vector<std::string> byFrame(const std::vector<Json>& events) {
    std::vector<std::string> lines;
    for (const Json& e : events)
        lines.push_back(fmt::format("{} {}", e.value("frame", -1), e.dump()));
    std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return std::stoll(a) < std::stoll(b);
    });
    for (size_t i = 0; i < lines.size();) {
        size_t j = i;
        while (j < lines.size() && std::stoll(lines[j]) == std::stoll(lines[i]))
            ++j;
        std::sort(lines.begin() + static_cast<std::ptrdiff_t>(i),
                  lines.begin() + static_cast<std::ptrdiff_t>(j));
        i = j;
    }
    return lines;
}

TEST(LevelE2E, ARecordedAutopilotRunReplaysToTheSameEvents) {
    Game original, replay;
    const std::string take = (original.dir() / "take.txt").string();
    GameRun played = original.play({"--autoplay", "--seconds", "25", "--seed", "3", "--record", take});
    ASSERT_EQ(played.status, 1) << played.output; // not won in 25 s
    ASSERT_FALSE(played.of("vibrate").empty()) << "a sale happened";

    // The take runs from frame 0, through the start scene.
    const std::string text = lvtest::readText(take);
    EXPECT_NE(text.find("# It starts at frame 0, on the start scene;"), std::string::npos) << text;

    GameRun replayed = replay.play({"--script", take, "--seed", "3"});
    ASSERT_EQ(replayed.status, 0) << replayed.output;
    EXPECT_EQ(byFrame(replayed.events), byFrame(played.events));
    ASSERT_FALSE(replayed.of("scene").empty());
    EXPECT_EQ(replayed.of("scene").front()["index"], 0);
}

// A level won by the keys alone: Tab and Enter press Play, W A S D drive. The take holds keys and
// nothing else, and replays to the same events, the win among them.
TEST(LevelE2E, ALevelWonByTheKeysAloneReplaysToTheSameEvents) {
    Game original, replay;
    const std::string take = (original.dir() / "keys.txt").string();
    GameRun played = original.play({"--autoplay-keys", "--seed", "5", "--record", take});
    ASSERT_EQ(played.status, 0) << played.output;
    EXPECT_NE(played.output.find("autoplay: won after"), std::string::npos) << played.output;

    std::ifstream in(take);
    std::string line;
    std::map<std::string, int> commands;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            ++commands[line.rfind("key ", 0) == 0 ? line.substr(0, line.find(' ', 4))
                                                  : line.substr(0, line.find(' '))];
    EXPECT_GT(commands["key down"], 20);
    EXPECT_EQ(commands["key down"], commands["key up"]);
    EXPECT_EQ(commands.size(), 3u) << "frames, key down, key up and nothing else";

    GameRun replayed = replay.play({"--script", take, "--seed", "5"});
    ASSERT_EQ(replayed.status, 0) << replayed.output;
    EXPECT_EQ(byFrame(replayed.events), byFrame(played.events));
    EXPECT_FALSE(replayed.analytics("logEvent", "Grass_success").empty());
}

// --scene boots through the start scene like any run, then loads the scene asked for once the start
// scene hands over; a script and the autopilot run from frame 0 meanwhile.
TEST(LevelE2E, SceneFlagLoadsItsSceneAfterTheStartScene) {
    Game game;
    GameRun run = game.scriptFromLaunch("dump\nwait-scene 2\nframes 1\ndump\n", {"--scene", "2"});
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<int> indices;
    for (const Json& e : run.of("scene"))
        indices.push_back(e["index"]);
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2}));
    std::vector<Json> dumps = run.of("dump");
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_EQ(dumps[0]["frame"], 0);
    EXPECT_EQ(dumps[1]["scene"]["index"], 2);

    // The shop is no level: the autopilot waits through the start scene, then says so.
    GameRun autoplay = game.play({"--autoplay", "--scene", "2"});
    EXPECT_EQ(autoplay.status, 2) << autoplay.output;
    EXPECT_NE(autoplay.output.find("this scene is not a level"), std::string::npos) << autoplay.output;
    EXPECT_EQ(autoplay.of("scene").size(), 3u);
}

} // namespace
