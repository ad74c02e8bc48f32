// Files of the data folder that are not regular files: a FIFO in the place of any file the game
// opens there never blocks the run; it gets one error line naming it and the run goes on.
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

int linesWith(const std::string& output, const std::string& text) {
    int n = 0;
    for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
        ++n;
    return n;
}

TEST(DataFolder, AFifoAtAnyFileTheGameOpensIsNamedOnceAndTheRunGoesOn) {
    struct Case {
        const char* file;
        bool named; // an error line names it (the log and the copy's temporary file are moved or replaced)
    };
    const Case cases[] = {
        {"prefs.sqlite3", true},
        {"prefs.sqlite3-wal", true},
        {"prefs.sqlite3-shm", true},
        {"prefs.sqlite3.last-good", true},
        {"prefs.sqlite3.last-good.tmp", false},
        {"analytics.jsonl", true},
        {"ads.jsonl", true},
        {"notification.jsonl", true},
        {"notifications.json", true},
        {"notifications.json.tmp", true},
        {"lawnvale.log", false},
    };
    int tried = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        lvtest::TempDir dir;
        const fs::path fifo = dir.path() / c.file;
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        // timeout ends a run that blocks, so that a hang fails here instead of stopping the tests.
        const lvtest::ProcessResult run = lvtest::runCommand(
            "timeout 60 " + lvtest::shellQuote(LV_GAME_BINARY) + " --headless --seconds 2 --data-dir " +
            lvtest::shellQuote(dir.path().string()) + " 2>&1");
        ++tried;
        EXPECT_EQ(run.status, 0) << run.output;
        if (c.named) {
            EXPECT_EQ(linesWith(run.output, "[error]"), 1) << run.output;
            EXPECT_EQ(linesWith(run.output, fifo.string() + " is not a regular file"), 1) << run.output;
        } else {
            EXPECT_EQ(linesWith(run.output, "[error]"), 0) << run.output;
        }
    }
    std::printf("FIFOs tried: %d\n", tried);
}

} // namespace
