// The outside services' one list (suite ServiceList): every row complete, and a service added to it
// opened, advanced, reset and closed by the hub, its options in the table and its command run.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/sdk/sdk.h"
#include "platform/sdk/services.h"

namespace sdk = lv::sdk;

namespace {

// What the hub did to the probe service, in order.
std::vector<std::string> calls;
std::string openedAppName;

std::string probeCommand(std::span<const std::string_view> w, bool run) {
    if (w.size() != 2 || w[1] != "poke") return "probe takes poke";
    if (run) calls.push_back("command");
    return "";
}
constexpr sdk::Command ProbeCommands[] = {{"probe", probeCommand}};

const sdk::Service Probe{
    "probe",
    [](sdk::Registry& r) {
        r.define({"probe.level", "3", "a number of the probe"}, sdk::checks::number(0, 10),
                 [](const std::string& v) { calls.push_back("level " + v); });
    },
    [](const sdk::OpenSettings& settings) {
        calls.push_back("open");
        openedAppName = settings.appName;
    },
    [](double seconds) { calls.push_back(fmt::format("advance {}", static_cast<int>(seconds * 60 + 0.5))); },
    [] { calls.push_back("reset"); },
    [] { calls.push_back("close"); },
    ProbeCommands,
};

struct AddedProbe {
    AddedProbe() {
        calls.clear();
        sdk::addService(Probe);
    }
    ~AddedProbe() {
        sdk::close();
        sdk::removeService(Probe);
    }
};

} // namespace

TEST(ServiceList, EveryRowIsCompleteAndNamedOnce) {
    std::set<std::string> names, words;
    ASSERT_EQ(sdk::serviceList().size(), 5u) << "ads, the two analytics services, notifications, push";
    for (const sdk::Service* row : sdk::serviceList()) {
        ASSERT_NE(row, nullptr);
        SCOPED_TRACE(row->name ? row->name : "(no name)");
        ASSERT_NE(row->name, nullptr);
        EXPECT_NE(std::string(row->name), "");
        EXPECT_TRUE(names.insert(row->name).second) << "named once";
        EXPECT_NE(row->options, nullptr);
        EXPECT_NE(row->open, nullptr);
        EXPECT_NE(row->advance, nullptr);
        EXPECT_NE(row->reset, nullptr);
        EXPECT_NE(row->close, nullptr);
        for (const sdk::Command& c : row->commands) {
            ASSERT_NE(c.word, nullptr);
            EXPECT_NE(c.handle, nullptr);
            EXPECT_TRUE(words.insert(c.word).second) << c.word << " taken by one service";
            EXPECT_TRUE(sdk::isCommand(c.word));
        }
    }
    EXPECT_EQ(names, (std::set<std::string>{"ads", "analytics.events", "analytics.progression",
                                            "notifications", "push"}));
    EXPECT_EQ(words, std::set<std::string>{"ad"}) << "the ads parse their own commands";
    // Every option of the table has a default that fits it.
    for (const sdk::OptionInfo& info : sdk::options())
        EXPECT_EQ(sdk::checkOption(info.name, info.defaultValue), "") << info.name;
}

TEST(ServiceList, AnAddedServiceIsOpenedAdvancedResetAndClosed) {
    AddedProbe added;
    EXPECT_EQ(sdk::option("probe.level"), "3") << "its options join the table";
    {
        lv::Engine engine;
        sdk::OpenSettings settings;
        settings.options = {{"probe.level", "7"}};
        settings.appName = "Probe app";
        ASSERT_EQ(sdk::open(engine, settings), "");
        EXPECT_EQ(openedAppName, "Probe app");
        engine.step();
        engine.step();
        EXPECT_EQ(sdk::checkCommand("probe prod"), "probe takes poke");
        EXPECT_EQ(sdk::runCommand("probe poke"), "");
        EXPECT_EQ(sdk::checkOption("probe.level", "11"), "probe.level takes a number from 0 to 10");
    }
    // The engine went: what was under way with it goes too. Then the run ends.
    sdk::close();
    const std::vector<std::string> expected = {
        "close", // opening starts from a closed hub
        "level 3", "level 7", "open", "advance 1", "advance 1", "command", "reset", "close",
    };
    EXPECT_EQ(calls, expected);

    sdk::removeService(Probe);
    EXPECT_FALSE(sdk::isCommand("probe"));
    EXPECT_NE(sdk::checkOption("probe.level", "1"), "") << "its options leave with it";
}
