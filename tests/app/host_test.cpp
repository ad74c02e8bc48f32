/*
 * Checks the game's command line at two depths. The Options tests call the parser and the usage
 * text in this process and compare messages and values directly. The HeadlessHost tests start the
 * game as a child process and judge it by its exit status, its output and the files it leaves: 0
 * after a finished run, 2 when the line or a file it names is refused. Runs that play frames get a
 * temporary data folder, so saved progress does not leak between them.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/options.h"
#include "tests/support/json_lines.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace {

// A command line that must be refused, with the text its error must contain. That text is the flag
// at fault, so an error blaming another flag fails too.
struct BadLine {
    std::vector<std::string> args;
    const char* mentions;
};

TEST(Options, MalformedOrUnknownFlagsAreErrors) {
    // The numbers sit where a careless parser slips: 2147483648 is one past the largest 32-bit
    // int, twenty nines overflow 64 bits, and "nan" compares false with both ends of a range. "-"
    // is refused for --record, though --script and --events take it. The rows with two flags hold
    // pairs that exclude each other.
    const BadLine cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--frames"}, "--frames"},
        {{"--frames", "-3"}, "--frames"},
        {{"--frames", "12x"}, "--frames"},
        {{"--frames", "1000000001"}, "--frames"},
        {{"--frames", "99999999999999999999"}, "--frames"},
        {{"--seed", "-1"}, "--seed"},
        {{"--scene", "2147483648"}, "--scene"},
        {{"--window", "99999999999x2"}, "--window"},
        {{"--dt", "inf"}, "--dt"},
        {{"--seconds", "nan"}, "--seconds"},
        {{"--seconds", "1e300"}, "--seconds"},
        {{"--dt", "0"}, "--dt"},
        {{"--dt", "2"}, "--dt"},
        {{"--screen", "540"}, "--screen"},
        {{"--screen", "0x960"}, "--screen"},
        {{"--scene", "-1"}, "--scene"},
        {{"--scene", "0"}, "--scene"},
        {{"--seed", "abc"}, "--seed"},
        {{"--gpu", "vulkan"}, "--gpu"},
        {{"--gpu"}, "--gpu"},
        {{"--data-dir"}, "--data-dir"},
        {{"--script"}, "--script"},
        {{"--events", ""}, "--events"},
        {{"--record", "-"}, "--record"},
        {{"--autoplay", "--script", "a.txt"}, "--autoplay"},
        {{"--frames", "10", "--seconds", "1"}, "--frames"},
        {{"--start-timer"}, "--start-timer"},
        {{"--start-timer", "yes"}, "--start-timer"},
    };
    for (const BadLine& c : cases) {
        app::ParseResult r = app::parseOptions(c.args);
        // An accepted line fails here as well: its error is empty, and nothing is found in an
        // empty string.
        EXPECT_NE(r.error.find(c.mentions), std::string::npos) << c.args[0] << ": " << r.error;
    }
}

TEST(Options, GoodLineIsRead) {
    app::ParseResult r = app::parseOptions({"--headless", "--frames", "30", "--seed", "7", "--dt", "0.02",
                                            "--screen", "600x800", "--scene", "1", "--data-dir", "/tmp/x",
                                            "--script", "-", "--events", "out.jsonl", "--record", "rec.txt"});
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(r.options.headless);
    EXPECT_EQ(r.options.frames, 30);
    EXPECT_EQ(r.options.seed, 7u);
    EXPECT_DOUBLE_EQ(r.options.dt, 0.02);
    EXPECT_EQ(r.options.screenWidth, 600);
    EXPECT_EQ(r.options.screenHeight, 800);
    EXPECT_EQ(r.options.scene, 1);
    EXPECT_EQ(r.options.dataDir, "/tmp/x");
    EXPECT_EQ(r.options.scriptPath, "-");
    EXPECT_EQ(r.options.eventsPath, "out.jsonl");
    EXPECT_EQ(r.options.recordPath, "rec.txt");
    EXPECT_FALSE(r.options.autoplay);
    // Autoplay excludes --script, which the long line above uses, so it is parsed on lines of its
    // own. --autoplay-keys switches on both fields and therefore clashes with a script too.
    EXPECT_TRUE(app::parseOptions({"--autoplay"}).options.autoplay);
    EXPECT_FALSE(app::parseOptions({"--autoplay"}).options.autoplayKeys);
    EXPECT_TRUE(app::parseOptions({"--autoplay-keys"}).options.autoplay);
    EXPECT_TRUE(app::parseOptions({"--autoplay-keys"}).options.autoplayKeys);
    EXPECT_FALSE(app::parseOptions({"--autoplay-keys", "--script", "s.txt"}).error.empty());
    // The usage names the keys and the pad's buttons.
    const std::string usage = app::usage();
    for (const char* named : {"W A S D", "Tab / Shift+Tab", "d-pad", "Enter, Space or the pad's",
                              "Escape or the pad's B", "Start", "continues with Enter / A"})
        EXPECT_NE(usage.find(named), std::string::npos) << named;
    // The field has three states, so an absent flag stays distinct from an explicit "off".
    EXPECT_EQ(r.options.startTimer, std::nullopt) << "the run decides: on without a player";
    EXPECT_EQ(app::parseOptions({"--start-timer", "off"}).options.startTimer, false);
    EXPECT_EQ(app::parseOptions({"--start-timer", "on"}).options.startTimer, true);
}

// Every flag's row shows in the usage with its help, and the parser takes the flag: alone it is
// that flag's own error (or none for a flag without a value), never an unknown option, and with a
// good value it is read. Every flag the usage lists at the start of a line has a row.
TEST(Options, EveryRowIsInTheUsageAndTheParserTakesIt) {
    // Keyed by the flag's main name. A new flag that takes an argument needs an entry here, or the
    // test stops at that flag.
    const std::map<std::string, std::string> goodValues = {
        {"--window", "270x480"},   {"--gpu", "cpu"},
        {"--screenshot", "a.png"}, {"--frames", "3"},
        {"--seconds", "1.5"},      {"--scene", "2"},
        {"--seed", "7"},           {"--dt", "0.5"},
        {"--screen", "600x800"},   {"--data-dir", "/tmp/d"},
        {"--script", "-"},         {"--events", "-"},
        {"--record", "take.txt"},  {"--sdk", "ads.fill=off"},
        {"--network", "off"},      {"--device-time", "1700000000"},
        {"--start-timer", "on"}};
    const std::string usage = app::usage();
    ASSERT_FALSE(app::flags().empty());
    for (const app::Flag& f : app::flags()) {
        SCOPED_TRACE(f.name);
        ASSERT_NE(f.read, nullptr);
        ASSERT_TRUE(f.help && *f.help) << "a flag without help";
        // The leading newline and indent tie the match to the start of a row. The space or newline
        // sought after it keeps --autoplay from matching the row of --autoplay-keys.
        const std::string head =
            std::string("\n  ") + f.name + (f.argument ? std::string(" ") + f.argument : "");
        const size_t at = usage.find(head + " ");
        const size_t own = usage.find(head + "\n");
        ASSERT_TRUE(at != std::string::npos || own != std::string::npos) << usage;
        const std::string help(f.help);
        // A failed find gives npos, the largest size_t, so min picks whichever form was found.
        // Just the first line of the help is sought, which leaves the layout of its further lines
        // free.
        EXPECT_NE(usage.find(help.substr(0, help.find('\n')), std::min(at, own)), std::string::npos);
        for (const char* spelling : {f.name, f.alias}) {
            if (!spelling) continue;
            const app::ParseResult alone = app::parseOptions({spelling});
            // The error names the flag's main name even when the alias was typed.
            EXPECT_EQ(alone.error, f.argument ? std::string(f.name) + " takes " + f.takes : "") << spelling;
        }
        if (!f.argument) continue;
        ASSERT_TRUE(goodValues.count(f.name)) << "give this flag a good value here";
        EXPECT_EQ(app::parseOptions({f.name, goodValues.at(f.name)}).error, "");
    }
    std::istringstream lines(usage);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("  -", 0) == 0) {
            // For "  --gpu ..." the next space is at 7, so 7 - 2 = 5 characters are taken. With no
            // space after the flag the count is huge and substr stops at the line's end. An error
            // about a lacking value is fine here; an unknown option is not.
            const std::string flag = line.substr(2, line.find(' ', 2) - 2);
            EXPECT_EQ(app::parseOptions({flag}).error.find("unknown option"), std::string::npos) << line;
        }
}

// One line says which GPU backend runs; --gpu forces one, with or without a picture (a screenshot
// draws on a GL context of the host's). OpenGL must be available here (Mesa's llvmpipe, a software
// renderer, which auto passes over for the CPU backend).
TEST(HeadlessHost, GpuFlagPicksTheBackendAndOneLineSaysWhich) {
    // "auto" has two rows because the loop looks for one fragment per run, and its line must hold
    // both.
    const std::pair<const char*, const char*> cases[] = {{"cpu", "GPU: CPU reference backend"},
                                                         {"gl", "GPU: OpenGL"},
                                                         {"auto", "GPU: CPU reference backend"},
                                                         {"auto", ") is a software renderer"}};
    for (const bool picture : {false, true})
        for (const auto& [choice, line] : cases) {
            lvtest::TempDir dir;
            std::vector<std::string> args{"--headless", "--frames",         "3", "--gpu", choice,
                                          "--data-dir", dir.path().string()};
            if (picture) args.insert(args.end(), {"--screenshot", (dir / "shot.png").string()});
            lvtest::ProcessResult r = lvtest::runGame(args);
            EXPECT_EQ(r.status, 0) << r.output;
            size_t at = r.output.find(line);
            EXPECT_NE(at, std::string::npos) << choice << (picture ? " with a picture: " : ": ") << r.output;
            // Starting one past the match skips the "GPU: " that the fragment itself may begin
            // with, so a hit means a second line.
            EXPECT_EQ(r.output.find("GPU: ", at + 1), std::string::npos) << "one line only: " << r.output;
            EXPECT_EQ(std::filesystem::exists(dir / "shot.png"), picture) << choice;
        }
}

TEST(HeadlessHost, RunsTheFramesAskedAndKeepsProgressInTheDataFolder) {
    lvtest::TempDir dir;
    lvtest::ProcessResult r =
        lvtest::runGame({"--headless", "--frames", "90", "--data-dir", dir.path().string()});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Ran 90 frames"), std::string::npos) << r.output;
    EXPECT_TRUE(std::filesystem::exists(dir / "prefs.sqlite3"));
}

// --seconds and --frames bound a script run both ways: a longer script stops there, a shorter one
// runs on to there.
TEST(HeadlessHost, SecondsAndFramesBoundAScriptRun) {
    struct Case {
        const char* script;
        std::vector<std::string> bound;
        const char* ran;
    };
    // Two seconds are 120 frames of 1/60 s. "wait 100" alone would be 6000 frames and is cut
    // short; "wait 0.5" is 30 and the run goes on to 120.
    const Case cases[] = {
        {"wait 100\nframes 100000\n", {"--seconds", "2"}, "Ran 120 frames"},
        {"wait 0.5\n", {"--seconds", "2"}, "Ran 120 frames"},
        {"wait 100\n", {"--frames", "30"}, "Ran 30 frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        lvtest::TempDir dir;
        const std::filesystem::path script = dir / "run.txt";
        lvtest::writeText(script, c.script);
        std::vector<std::string> args = {"--headless", "--script", script.string(), "--data-dir",
                                         dir.path().string()};
        args.insert(args.end(), c.bound.begin(), c.bound.end());
        lvtest::ProcessResult r = lvtest::runGame(args);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(c.ran), std::string::npos) << r.output;
    }
}

TEST(HeadlessHost, BadFlagPrintsUsageAndExitsWithTwo) {
    lvtest::ProcessResult r = lvtest::runGame({"--headless", "--frames", "ten"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("usage: lawnvale"), std::string::npos) << r.output;
}

TEST(HeadlessHost, MissingFilesAndScenesAreClearErrors) {
    lvtest::TempDir dir;
    const std::string data = dir.path().string();
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // The folder is listed twice to check two phrases of one message. /proc/self/mem opens but
    // fails when read, so the read error must be reported as well as the open error. /dev/zero and
    // /dev/full yield zero bytes without end or newline, so the line limit has to stop the
    // reading.
    const Case cases[] = {
        {{"--scene", "99"}, "--scene 99 is not in the scene list"},
        {{"--script", (dir / "absent.txt").string()}, "cannot read the script"},
        {{"--script", data}, "cannot read the script"},
        {{"--script", data}, "it is a folder"},
        {{"--script", "/proc/self/mem"}, "cannot read the script /proc/self/mem: Input/output error"},
        {{"--script", "/dev/zero"}, "script:1: line longer than 4096 bytes"},
        {{"--script", "/dev/full"}, "script:1: line longer than 4096 bytes"},
        {{"--events", (dir / "no/such/folder/events.jsonl").string()}, "cannot write the events file"},
        {{"--record", (dir / "no/such/folder/rec.txt").string()}, "cannot write"},
    };
    for (const Case& c : cases) {
        // One frame bounds the run, so a case that was wrongly accepted would end with status 0
        // instead of playing on.
        std::vector<std::string> args{"--headless", "--data-dir", data, "--frames", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        lvtest::ProcessResult r = lvtest::runGame(args);
        EXPECT_EQ(r.status, 2) << c.says << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
}

TEST(HeadlessHost, EventsOnStdoutLeaveItPureJsonLines) {
    lvtest::TempDir dir;
    lvtest::writeText(dir / "script.txt", "wait 0.5\ndump\n");
    const std::string errors = (dir / "stderr.txt").string();
    // The second argument sends stderr to a file, which leaves stdout alone in r.output.
    lvtest::ProcessResult r = lvtest::runGame({"--headless", "--data-dir", dir.path().string(), "--script",
                                               (dir / "script.txt").string(), "--events", "-"},
                                              errors);
    ASSERT_EQ(r.status, 0) << r.output;
    lvtest::writeText(dir / "stdout.jsonl", r.output);
    std::vector<nlohmann::json> lines = lvtest::readJsonLines(dir / "stdout.jsonl");
    ASSERT_FALSE(lines.empty());
    bool dumped = false;
    for (const nlohmann::json& line : lines) {
        // Each line must carry these three keys, whatever its kind; a stray log line on stdout
        // would break this or the JSON parsing before it.
        ASSERT_TRUE(line.is_object() && line.contains("kind") && line.contains("frame") && line.contains("t"))
            << line;
        // The script's own answer must arrive in the same stream, not just events the game sends
        // by itself.
        dumped = dumped || line["kind"] == "dump";
    }
    EXPECT_TRUE(dumped);
    std::ifstream err(errors);
    std::string first;
    std::getline(err, first);
    EXPECT_EQ(first.rfind("[info] ", 0), 0u) << "the log goes to stderr: " << first;
}

} // namespace
