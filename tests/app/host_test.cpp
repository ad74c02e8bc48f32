#include <gtest/gtest.h>

#include "app/options.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace {

struct BadLine {
    std::vector<std::string> args;
    const char* mentions;
};

TEST(Options, MalformedOrUnknownFlagsAreErrors) {
    const BadLine cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--frames"}, "--frames"},
        {{"--frames", "-3"}, "--frames"},
        {{"--frames", "12x"}, "--frames"},
        {{"--seconds", "nan"}, "--seconds"},
        {{"--dt", "0"}, "--dt"},
        {{"--dt", "2"}, "--dt"},
        {{"--screen", "540"}, "--screen"},
        {{"--screen", "0x960"}, "--screen"},
        {{"--scene", "-1"}, "--scene"},
        {{"--seed", "abc"}, "--seed"},
        {{"--data-dir"}, "--data-dir"},
    };
    for (const BadLine& c : cases) {
        app::ParseResult r = app::parseOptions(c.args);
        EXPECT_NE(r.error.find(c.mentions), std::string::npos) << c.args[0] << ": " << r.error;
    }
}

TEST(Options, GoodLineIsRead) {
    app::ParseResult r = app::parseOptions({"--headless", "--frames", "30", "--seed", "7", "--dt", "0.02",
                                            "--screen", "600x800", "--scene", "0", "--data-dir", "/tmp/x"});
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(r.options.headless);
    EXPECT_EQ(r.options.frames, 30);
    EXPECT_EQ(r.options.seed, 7u);
    EXPECT_DOUBLE_EQ(r.options.dt, 0.02);
    EXPECT_EQ(r.options.screenWidth, 600);
    EXPECT_EQ(r.options.screenHeight, 800);
    EXPECT_EQ(r.options.scene, 0);
    EXPECT_EQ(r.options.dataDir, "/tmp/x");
}

TEST(HeadlessHost, RunsTheFramesAskedAndKeepsProgressInTheDataFolder) {
    lvtest::TempDir dir;
    lvtest::ProcessResult r =
        lvtest::runGame({"--headless", "--frames", "90", "--data-dir", dir.path().string()});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Ran 90 frames"), std::string::npos) << r.output;
    EXPECT_TRUE(std::filesystem::exists(dir / "prefs.sqlite3"));
}

TEST(HeadlessHost, BadFlagPrintsUsageAndExitsWithTwo) {
    lvtest::ProcessResult r = lvtest::runGame({"--headless", "--frames", "ten"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("usage: lawnvale"), std::string::npos) << r.output;
}

} // namespace
