// The hosts' flags and script commands of the outside services (suite SdkHost).
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/options.h"
#include "app/script.h"
#include "tests/support/json_lines.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace {

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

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
        if (std::string(c.mentions).empty())
            EXPECT_EQ(r.error, "") << c.args[0];
        else
            EXPECT_NE(r.error.find(c.mentions), std::string::npos) << c.args[0] << ": " << r.error;
    }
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
    EXPECT_EQ(good.commands[2].kind, app::ScriptCommand::Kind::Service);
    EXPECT_EQ(app::parseScript("wait 1\nad dance\n").error,
              "script:2: ad takes finish, close, click, or banner open|close");
    EXPECT_NE(app::parseScript("sdk ads.latency -4\n").error.find("script:1: ads.latency takes"),
              std::string::npos);
}

TEST(SdkHost, NetworkAndOptionCommandsAreRecordedAndReplayToTheSameEvents) {
    lvtest::TempDir dir("lv-sdkhost");
    lvtest::writeText(dir / "run.txt",
                      "wait 0.5\nnetwork off\nwait 0.25\nsdk ads.fill off\nnetwork on\nframes 3\n");
    auto run = [&](const std::string& script, const std::string& events, std::vector<std::string> more) {
        std::vector<std::string> args = {
            "--headless", "--data-dir", (dir / "data").string(), "--script", script, "--events", events};
        args.insert(args.end(), more.begin(), more.end());
        return lvtest::runGame(args);
    };
    auto first = run((dir / "run.txt").string(), (dir / "a.jsonl").string(),
                     {"--record", (dir / "take.txt").string(), "--sdk", "ads.latency=2"});
    ASSERT_EQ(first.status, 0) << first.output;
    const std::string take = readAll(dir / "take.txt");
    EXPECT_NE(take.find("--sdk 'ads.latency=2'"), std::string::npos) << take;
    EXPECT_NE(take.find("network off\n"), std::string::npos) << take;
    EXPECT_NE(take.find("sdk ads.fill \"off\"\n"), std::string::npos) << take;
    EXPECT_NE(take.find("network on\n"), std::string::npos) << take;

    auto second = run((dir / "take.txt").string(), (dir / "b.jsonl").string(), {"--sdk", "ads.latency=2"});
    ASSERT_EQ(second.status, 0) << second.output;
    auto a = lvtest::readJsonLines(dir / "a.jsonl");
    auto b = lvtest::readJsonLines(dir / "b.jsonl");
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
    EXPECT_TRUE(std::filesystem::exists(dir / "data" / "ads.jsonl"));
    EXPECT_TRUE(std::filesystem::exists(dir / "data" / "analytics.jsonl"));
}

TEST(SdkHost, ACommandThatCannotRunStopsTheScript) {
    lvtest::TempDir dir("lv-sdkhost");
    lvtest::writeText(dir / "run.txt", "frames 2\nad close\n");
    auto r = lvtest::runGame(
        {"--headless", "--data-dir", (dir / "data").string(), "--script", (dir / "run.txt").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("script:2: no ad is showing"), std::string::npos) << r.output;
}

} // namespace
