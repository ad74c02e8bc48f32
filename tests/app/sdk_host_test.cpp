// The hosts' flags and script commands of the outside services (suite SdkHost).
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/options.h"
#include "app/script.h"
#include "app/session.h"
#include "platform/core/core.h"
#include "platform/core/events.h"
#include "platform/sdk/ads/ads.h"
#include "platform/sdk/sdk.h"
#include "tests/support/json_lines.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_file.h"

namespace {

// Each row's argument list goes through parseOptions alone, and a bad row only needs its mentions
// text somewhere in the error, so the wording around it may change freely. Args must hold at least
// one entry, because the failure messages print args[0].
TEST(SdkHost, FlagsAreCheckedBeforeTheRun) {
    struct Case {
        std::vector<std::string> args;
        const char* mentions; // empty: the line is good
    };
    const Case cases[] = {
        {{"--sdk", "ads.fill=off"}, ""},
        {{"--sdk", "ads.load-error=No ad to show."}, ""},
        {{"--sdk", "ads.fill"}, "--sdk takes NAME=VALUE"},
        {{"--sdk", "=on"}, "--sdk takes NAME=VALUE"},
        {{"--sdk"}, "--sdk takes NAME=VALUE"},
        {{"--sdk", "ads.latency=-1"}, "ads.latency"},
        {{"--sdk", "ads.bogus=1"}, "ads.bogus"},
        {{"--network", "off"}, ""},
        {{"--network", "maybe"}, "--network"},
        {{"--device-time", "1767225600"}, ""},
        {{"--device-time", "-5"}, "--device-time"},
        {{"--device-time", "1e3"}, "--device-time"},
    };
    for (const Case& c : cases) {
        app::ParseResult r = app::parseOptions(c.args);
        // Every string contains the empty string, so the find check would pass a good row whatever
        // error it gave; good rows are compared with "" instead.
        if (std::string(c.mentions).empty())
            EXPECT_EQ(r.error, "") << c.args[0];
        else
            EXPECT_NE(r.error.find(c.mentions), std::string::npos) << c.args[0] << ": " << r.error;
    }
    // The flags together: a repeated --sdk adds a pair and keeps the given order, its value stays
    // text ("2"), while --device-time becomes the number 60.
    app::ParseResult r = app::parseOptions(
        {"--sdk", "ads.fill=off", "--sdk", "ads.latency=2", "--network", "off", "--device-time", "60"});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.options.sdkOptions,
              (std::vector<std::pair<std::string, std::string>>{{"ads.fill", "off"}, {"ads.latency", "2"}}));
    EXPECT_TRUE(r.options.offline);
    EXPECT_EQ(r.options.deviceTime, 60);
}

TEST(SdkHost, ServiceCommandsParseAndABadOneNamesItsLine) {
    app::ScriptParse good =
        app::parseScript("network off\nad finish\nsdk ads.fill off\ndevice-clock advance 60\n");
    ASSERT_EQ(good.error, "");
    ASSERT_EQ(good.commands.size(), 4u);
    // Index 2 is the third line, sdk ads.fill off; with the count of four this shows that each
    // line became one command.
    EXPECT_EQ(good.commands[2].kind, app::ScriptCommand::Kind::Service);
    // The bad command stands second after a good one, so the 2 in the message shows that lines
    // count from 1 and good lines are counted too.
    EXPECT_EQ(app::parseScript("wait 1\nad dance\n").error,
              "script:2: ad takes finish, close, click, or banner open|close");
    EXPECT_NE(app::parseScript("sdk ads.latency -4\n").error.find("script:1: ads.latency takes"),
              std::string::npos);
}

// The first run plays a hand-written script and records it; the recording is then the script of
// the second run, and the two event files must match.
TEST(SdkHost, NetworkAndOptionCommandsAreRecordedAndReplayToTheSameEvents) {
    lvtest::TempDir dir("lv-sdkhost");
    lvtest::writeText(dir / "run.txt",
                      "wait 0.5\nnetwork off\nwait 0.25\nsdk ads.fill off\nnetwork on\nframes 3\n");
    // Each run from fresh saved progress, as the recording started (the start scene's run-once flags).
    int runs = 0;
    // The counter is captured by reference, so the first call uses data0 and the second data1; the
    // file checks at the end rely on data0 being the recording run.
    auto run = [&](const std::string& script, const std::string& events, std::vector<std::string> more) {
        const std::string data = (dir / fmt::format("data{}", runs++)).string();
        std::vector<std::string> args = {"--headless", "--data-dir", data,  "--script",
                                         script,       "--events",   events};
        args.insert(args.end(), more.begin(), more.end());
        return lvtest::runGame(args);
    };
    auto first = run((dir / "run.txt").string(), (dir / "a.jsonl").string(),
                     {"--record", (dir / "take.txt").string(), "--sdk", "ads.latency=2"});
    ASSERT_EQ(first.status, 0) << first.output;
    const std::string take = lvtest::readText(dir / "take.txt");
    EXPECT_NE(take.find("--sdk 'ads.latency=2'"), std::string::npos) << take;
    EXPECT_NE(take.find("network off\n"), std::string::npos) << take;
    // The recording writes the value in quotes though the script had a bare off, so the script
    // parser has to accept both forms for the replay to work.
    EXPECT_NE(take.find("sdk ads.fill \"off\"\n"), std::string::npos) << take;
    EXPECT_NE(take.find("network on\n"), std::string::npos) << take;

    // The latency flag is passed again so that both runs start with the same setting.
    auto second = run((dir / "take.txt").string(), (dir / "b.jsonl").string(), {"--sdk", "ads.latency=2"});
    ASSERT_EQ(second.status, 0) << second.output;
    auto a = lvtest::readJsonLines(dir / "a.jsonl");
    auto b = lvtest::readJsonLines(dir / "b.jsonl");
    // Drops the log events whose text begins with "Ran " before comparing. rfind with position 0
    // matches only at the start, and text is read only once the kind is known to be log.
    auto played = [](std::vector<nlohmann::json> events) {
        std::vector<nlohmann::json> out;
        for (auto& e : events)
            if (e["kind"] != "log" || e["text"].get<std::string>().rfind("Ran ", 0) != 0) out.push_back(e);
        return out;
    };
    EXPECT_EQ(played(a), played(b));
    int networkLines = 0;
    for (auto& e : a)
        if (e["kind"] == "log" && e["text"] == "Network: not reachable") ++networkLines;
    EXPECT_EQ(networkLines, 1);
    EXPECT_TRUE(std::filesystem::exists(dir / "data0" / "ads.jsonl"));
    EXPECT_TRUE(std::filesystem::exists(dir / "data0" / "analytics.jsonl"));
}

TEST(SdkHost, ACommandThatCannotRunStopsTheScript) {
    lvtest::TempDir dir("lv-sdkhost");
    lvtest::writeText(dir / "run.txt", "frames 2\nad close\n");
    auto r = lvtest::runGame(
        {"--headless", "--data-dir", (dir / "data").string(), "--script", (dir / "run.txt").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("script:2: no ad is showing"), std::string::npos) << r.output;
}

// Shows an interstitial, then a rewarded ad, each as soon as it has loaded; says what it hears.
class AdPlayer : public lv::Behaviour<AdPlayer> {
public:
    // The rewarded ad is requested only from the interstitial's closed handler, so the script's
    // first ad command meets the interstitial and its second the rewarded ad. The callbacks
    // capture this, so the component must be alive when they fire.
    void start() override {
        namespace ads = lv::sdk::ads;
        ads::InterstitialAd::load(ads::unitId("interstitial"), {}, [this](auto ad, const auto&) {
            interstitial = ad;
            // Attached before show, so a close cannot come before its handler. It captures this
            // and not the ad, which keeps the ad from being held by its own event.
            ad->OnAdFullScreenContentClosed += [this] {
                lv::Log::info("interstitial closed");
                ads::RewardedAd::load(ads::unitId("rewarded"), {}, [this](auto next, const auto&) {
                    rewarded = next;
                    next->OnAdFullScreenContentClosed += [] { lv::Log::info("rewarded closed"); };
                    next->show(
                        [](const ads::Reward& r) { lv::Log::info(fmt::format("reward {:f}", r.amount)); });
                });
            };
            ad->show();
        });
    }
    std::shared_ptr<lv::sdk::ads::InterstitialAd> interstitial;
    std::shared_ptr<lv::sdk::ads::RewardedAd> rewarded;
};

struct Trap : lv::EventSink {
    std::vector<nlohmann::ordered_json> events;
    void write(const nlohmann::ordered_json& e) override { events.push_back(e); }
};

// One run of the ad player under a script, recorded to take (when given); its events.
std::vector<nlohmann::ordered_json> playAds(const std::string& script, const std::filesystem::path& data,
                                            const std::filesystem::path& take) {
    // Shared with the event system, so the collected events can still be read after the sink is
    // removed.
    auto trap = std::make_shared<Trap>();
    // Added before the engine exists and removed after the inner block has destroyed it, so events
    // written during setup and teardown are caught too.
    lv::Events::addSink(trap);
    {
        lv::Engine engine;
        app::Session session(engine);
        EXPECT_EQ(lv::sdk::open(engine, {data, {{"ads.wait", "on"}}, 0}), "");
        // The lambda refers to the local session, so it has to be cleared before the session is
        // destroyed.
        lv::sdk::setCommandRecorder([&](const std::string& line) { session.input().recordCommand(line); });
        std::string error;
        // An empty path means a replay, which records nothing. Recording starts before the scene
        // is loaded, so it covers the run from its beginning.
        if (!take.empty()) {
            EXPECT_TRUE(session.input().startRecording(take, "ads", error)) << error;
        }
        engine.sceneList().add("Ads",
                               [](lv::Scene& scene) { scene.create("Player").addComponent<AdPlayer>(); });
        engine.loadScene(0);
        app::ScriptParse parsed = app::parseScript(script);
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(app::runScript(session, parsed.commands), "");
        session.input().finishRecording();
        // The recorder goes first, while the session it refers to still lives, then the services
        // close while their engine still exists.
        lv::sdk::setCommandRecorder(nullptr);
        lv::sdk::close();
    }
    lv::Events::removeSink(trap);
    return trap->events;
}

} // namespace

TEST(SdkHost, ARunWithAnAdClosedEarlyAndOneWatchedToTheEndReplaysToTheSameEvents) {
    lvtest::TempDir dir("lv-sdkhost");
    // The first wait lets the interstitial appear before it is closed; the longer one gives the
    // rewarded ad, loaded only after that close, time to load and play before ad finish.
    const auto first = playAds("wait 2\nad close\nwait 8\nad finish\nwait 1\n", dir / "a", dir / "take.txt");
    const std::string take = lvtest::readText(dir / "take.txt");
    EXPECT_NE(take.find("ad close\n"), std::string::npos) << take;
    EXPECT_NE(take.find("ad finish\n"), std::string::npos) << take;
    // The recorded text is itself the script; the empty path turns recording off, and a separate
    // data folder keeps the first run's files out of the replay.
    const auto replay = playAds(take, dir / "b", {});
    EXPECT_EQ(replay, first);
    std::vector<std::string> closes;
    // The kind is tested first because reading a missing key from a const JSON object is not
    // allowed, and other kinds need not have an event key.
    for (const auto& e : first)
        if (e["kind"] == "ads" && e["event"] == "closed")
            closes.push_back(e["watched"] ? "watched" : "early");
    EXPECT_EQ(closes, (std::vector<std::string>{"early", "watched"}));
    int rewards = 0;
    // The whole condition is evaluated before the addition, so each event adds 1 or 0; a total of
    // 1 means that only one of the two ads paid out.
    for (const auto& e : first)
        rewards += e["kind"] == "ads" && e["event"] == "reward";
    EXPECT_EQ(rewards, 1);
}
