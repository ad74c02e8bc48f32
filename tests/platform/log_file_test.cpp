// The log file: a run writes a fresh file, earlier runs are kept as name.1 (newest) to name.3, and a
// file that passes its size cap rotates the same way.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "tests/support/temp_dir.h"

namespace {

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeLine(lv::FileLogSink& sink, const std::string& text) {
    sink.write({lv::LogLevel::Info, text, 7, 0.25});
}

TEST(LogFile, EachRunStartsAFreshFileAndTheLastThreeAreKept) {
    lvtest::TempDir dir;
    const std::string file = (dir / "lawnvale.log").string();
    for (int run = 1; run <= 5; ++run) {
        std::string error;
        auto sink = lv::FileLogSink::open(file, error);
        ASSERT_TRUE(sink) << error;
        writeLine(*sink, "run " + std::to_string(run));
    }
    EXPECT_EQ(readAll(file), "[info] 7 0.250 run 5\n");
    EXPECT_NE(readAll(file + ".1").find("run 4"), std::string::npos);
    EXPECT_NE(readAll(file + ".3").find("run 2"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file + ".4")) << "only the last three earlier runs are kept";
}

TEST(LogFile, AFileOverItsCapRotatesAndNoLineIsSplit) {
    lvtest::TempDir dir;
    const std::string file = (dir / "lawnvale.log").string();
    std::string error;
    auto sink = lv::FileLogSink::open(file, error, 1000, 2);
    ASSERT_TRUE(sink) << error;
    for (int i = 0; i < 200; ++i)
        writeLine(*sink, "line " + std::to_string(i) + std::string(40, '.'));
    sink.reset();
    for (const std::string& name : {file, file + ".1", file + ".2"}) {
        const std::string text = readAll(name);
        EXPECT_LE(text.size(), 1000u) << name;
        ASSERT_FALSE(text.empty()) << name;
        EXPECT_EQ(text.back(), '\n') << name;
        EXPECT_EQ(text.rfind("[info] ", 0), 0u) << name << " starts with a whole line";
    }
    EXPECT_FALSE(std::filesystem::exists(file + ".3"));
    EXPECT_NE(readAll(file).find("line 199"), std::string::npos) << "the newest line is in the current file";
}

TEST(LogFile, AnUnwritableFileSaysWhy) {
    lvtest::TempDir dir;
    std::string error;
    auto sink = lv::FileLogSink::open((dir / "no-such-folder" / "lawnvale.log").string(), error);
    EXPECT_FALSE(sink);
    EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
}

} // namespace
