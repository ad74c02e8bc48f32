// The log file: a run writes a fresh file, earlier runs are kept as name.1 (newest) to name.3, and a
// run longer than the cap keeps its head and its tail in its own file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_file.h"

namespace {

// Tests drive a real sink on a path inside a temporary folder, write through this helper, let the
// sink go and then compare the text left on disk. The fixed level, 7 and 0.25 give each uncut line
// the same 15-character start, "[info] 7 0.250 ", and the expected strings, byte counts and
// offsets further down depend on it.
void writeLine(lv::FileLogSink& sink, const std::string& text) {
    sink.write({lv::LogLevel::Info, text, 7, 0.25});
}

TEST(LogFile, EachRunStartsAFreshFileAndTheLastThreeAreKept) {
    lvtest::TempDir dir;
    const std::string file = (dir / "lawnvale.log").string();
    // The sink dies at the end of each pass, so one run is over before the next open shifts the
    // files. After five passes, run 5 is in the file itself, runs 4, 3 and 2 are in .1, .2 and .3,
    // and run 1 is gone.
    for (int run = 1; run <= 5; ++run) {
        std::string error;
        auto sink = lv::FileLogSink::open(file, error);
        ASSERT_TRUE(sink) << error;
        writeLine(*sink, fmt::format("run {}", run));
    }
    EXPECT_EQ(lvtest::readText(file), "[info] 7 0.250 run 5\n");
    EXPECT_NE(lvtest::readText(file + ".1").find("run 4"), std::string::npos);
    EXPECT_NE(lvtest::readText(file + ".3").find("run 2"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file + ".4")) << "only the last three earlier runs are kept";
}

// Newlines are dropped and a last line without one still counts, so a missing final newline has to
// be checked on the text itself.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

TEST(LogFile, ALongRunKeepsItsHeadAndTailWithinTheCapAndPushesOutNoEarlierRun) {
    lvtest::TempDir dir;
    const std::string file = (dir / "lawnvale.log").string();
    for (int run = 1; run <= 3; ++run) {
        std::string error;
        auto sink = lv::FileLogSink::open(file, error, 4000);
        ASSERT_TRUE(sink) << error;
        writeLine(*sink, fmt::format("run {}", run));
    }
    std::string error;
    auto sink = lv::FileLogSink::open(file, error, 4000);
    ASSERT_TRUE(sink) << error;
    std::size_t written = 0;
    const int count = 2000;
    for (int i = 0; i < count; ++i) {
        // The 0 to 36 trailing dots vary the line length, so the cap isn't met at a regular spot.
        // All 2000 lines come to 84855 bytes, far beyond the 4000 allowed.
        const std::string text = fmt::format("line {}{}", i, std::string(i % 37, '.'));
        writeLine(*sink, text);
        written += std::string("[info] 7 0.250 ").size() + text.size() + 1;
        // Checked after each write, since the cap must hold while the run is going on and not just
        // once the sink is closed.
        ASSERT_LE(std::filesystem::file_size(file), 4000u) << "after line " << i;
    }
    sink.reset();

    const std::string text = lvtest::readText(file);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const std::vector<std::string> lines = linesOf(text);
    std::vector<int> numbers;
    // A cutAt of 0 also means that no cut was found, which works because a head line must come
    // before the cut.
    std::size_t cutAt = 0, leftOut = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        unsigned long long n = 0;
        if (std::sscanf(lines[i].c_str(), "[cut] %llu bytes left out here", &n) == 1) {
            EXPECT_EQ(cutAt, 0u) << "one line marks the cut";
            cutAt = i;
            leftOut = n;
            continue;
        }
        ASSERT_EQ(lines[i].rfind("[info] 7 0.250 line ", 0), 0u) << "a whole line: " << lines[i];
        // The start matched above is 20 characters long, and stoi stops at the first dot: "38."
        // gives 38.
        numbers.push_back(std::stoi(lines[i].substr(20)));
    }
    ASSERT_GT(cutAt, 0u) << "no cut marked";
    // The head from the first line on, the tail up to the last, each without a gap.
    EXPECT_EQ(numbers.front(), 0);
    EXPECT_EQ(numbers.back(), count - 1);
    // The cut line has no entry in numbers, so numbers[cutAt] is the first line of the tail. With
    // the cut at lines[50], the head is numbers[0] to [49], and only the step from 49 to 50 may
    // jump.
    for (std::size_t i = 1; i < numbers.size(); ++i)
        if (i != cutAt) {
            EXPECT_EQ(numbers[i], numbers[i - 1] + 1) << "at line " << i;
        }
    EXPECT_GE(text.size() - text.find('\n', text.find("[cut]")) - 1, 900u)
        << "about a quarter of the cap or more";
    EXPECT_GE(text.find("[cut]"), 1800u) << "about half the cap of head";
    // Taking away the cut line and its newline leaves the bytes kept from the run; adding those
    // left out must give back everything written.
    EXPECT_EQ(written, text.size() - lines[cutAt].size() - 1 + leftOut) << "the cut says what it left out";
    // The earlier runs are all still there; nothing of this run went to them.
    EXPECT_NE(lvtest::readText(file + ".1").find("run 3"), std::string::npos);
    EXPECT_NE(lvtest::readText(file + ".3").find("run 1"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file + ".4"));
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
}

TEST(LogFile, ALineLongerThanAQuarterOfTheCapIsCut) {
    lvtest::TempDir dir;
    const std::string file = (dir / "lawnvale.log").string();
    std::string error;
    auto sink = lv::FileLogSink::open(file, error, 1000);
    ASSERT_TRUE(sink) << error;
    writeLine(*sink, std::string(5000, 'x'));
    writeLine(*sink, "after");
    sink.reset();
    const std::vector<std::string> lines = linesOf(lvtest::readText(file));
    ASSERT_EQ(lines.size(), 2u);
    // A quarter of 1000 is 250 bytes: 249 characters and the newline. The 15-character start and
    // the closing dots count towards it, which leaves room for 231 of the 5000 x.
    EXPECT_EQ(lines[0].size(), 249u);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 3), "...");
    EXPECT_EQ(lines[1], "[info] 7 0.250 after");
}

TEST(LogFile, AnUnwritableFileSaysWhy) {
    lvtest::TempDir dir;
    std::string error;
    // The temporary folder exists but the one below it doesn't, so open must return no sink and
    // put the path in the error.
    auto sink = lv::FileLogSink::open((dir / "no-such-folder" / "lawnvale.log").string(), error);
    EXPECT_FALSE(sink);
    EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
}

} // namespace
