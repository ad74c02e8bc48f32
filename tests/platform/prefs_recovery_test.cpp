// What a store gives back when its files are damaged or missing, or cannot be written: the WAL, the
// file beside its last good copy, and a read-only start with a WAL that cannot be read.
#include "platform/prefs/prefs.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/support/file_permissions.h"
#include "tests/support/game_keys.h"
#include "tests/support/temp_dir.h"

#include "platform/core/log.h"

namespace fs = std::filesystem;
using lv::LogCapture;
using lv::LogLevel;
using lv::PrefsStore;
using lvtest::TempDir;

namespace {

using Value = PrefsStore::Value;

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

fs::path storeFile(const fs::path& dir) {
    return dir / PrefsStore::FileName;
}
fs::path walOf(const fs::path& dir) {
    return storeFile(dir).string() + "-wal";
}
fs::path copyOf(const fs::path& dir) {
    return storeFile(dir).string() + PrefsStore::CopySuffix;
}

void write(PrefsStore& store, const std::string& key, const Value& value) {
    if (const int* i = std::get_if<int>(&value))
        store.setInt(key, *i);
    else if (const float* f = std::get_if<float>(&value))
        store.setFloat(key, *f);
    else
        store.setString(key, std::get<std::string>(value));
}

const std::map<std::string, Value> GameKeys(lvtest::gameKeys().begin(), lvtest::gameKeys().end());

// A store's files as they were at one moment: the file, its WAL and the last good copy.
struct Files {
    std::string main, wal, copy;

    void put(const fs::path& dir) const {
        writeBytes(storeFile(dir), main);
        if (!wal.empty()) writeBytes(walOf(dir), wal);
        if (!copy.empty()) writeBytes(copyOf(dir), copy);
    }
};

// A store of the game's keys synced to the disk (the file and the copy hold them), and then played
// on: the later writes (new values, a new key) sit in the WAL. Every value each key was given is kept
// in written.
Files playedStore(std::map<std::string, std::vector<Value>>& written) {
    TempDir source;
    auto store = PrefsStore::open(source.path());
    auto put = [&](const std::string& key, const Value& value) {
        write(*store, key, value);
        written[key].push_back(value);
    };
    for (const auto& [key, value] : GameKeys)
        put(key, value);
    EXPECT_EQ(store->sync(), "");
    for (int i = 1; i <= 12; ++i)
        put("Money", 14502 + 40 * i);
    put("LevelNo", 13);
    put("player5", 5);
    put("SelectedPlayer", 5);
    put("BladeSpeedVal", 12.0f);
    Files files{readBytes(storeFile(source.path())), readBytes(walOf(source.path())),
                readBytes(copyOf(source.path()))};
    EXPECT_GT(files.wal.size(), 10u * 4096);
    return files;
}

// The WAL folded into the file by a checkpoint that the process did not outlive: the file holds every
// write, and the WAL still holds the frames it took them from.
Files checkpointed(const Files& played) {
    TempDir work;
    played.put(work.path());
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(storeFile(work.path()).c_str(), &db), SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    EXPECT_EQ(sqlite3_exec(db, "SELECT count(*) FROM entries", nullptr, nullptr, nullptr), SQLITE_OK);
    int logFrames = -1, doneFrames = -1;
    EXPECT_EQ(sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, &logFrames, &doneFrames),
              SQLITE_OK);
    EXPECT_GT(logFrames, 10);
    EXPECT_EQ(doneFrames, logFrames);
    sqlite3_close(db);
    Files files{readBytes(storeFile(work.path())), readBytes(walOf(work.path())), played.copy};
    EXPECT_EQ(files.wal, played.wal);
    return files;
}

// Every key in held reads one of the values it was given; so does every other key that is there.
// Returns the keys of held that are missing.
std::vector<std::string> missingKeys(const PrefsStore& store, const std::vector<std::string>& held,
                                     const std::map<std::string, std::vector<Value>>& written) {
    std::vector<std::string> missing;
    for (const std::string& key : held)
        if (!store.hasKey(key)) missing.push_back(key);
    for (const auto& [key, value] : store.entries()) {
        const auto it = written.find(key);
        if (it == written.end()) {
            ADD_FAILURE() << "unknown key " << key;
            continue;
        }
        bool known = false;
        for (const Value& given : it->second)
            known = known || given == value;
        EXPECT_TRUE(known) << key << " reads a value it was never given";
    }
    return missing;
}

// The keys of held that the store file in dir, read as it is, lacks.
std::vector<std::string> keysMissingFromFile(const fs::path& dir, const std::vector<std::string>& held) {
    std::vector<std::string> missing;
    sqlite3* db = nullptr;
    std::vector<std::string> keys;
    if (sqlite3_open_v2(storeFile(dir).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key FROM entries", -1, &stmt, nullptr) == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW)
                keys.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    for (const std::string& key : held)
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) missing.push_back(key);
    return missing;
}

class PrefsRecoveryTest : public ::testing::Test {
protected:
    fs::path file() const { return storeFile(dir.path()); }

    TempDir dir;
    LogCapture log;
};

// A bit flipped anywhere in the WAL (its header, the frames' headers, their pages), left by a process
// that died with writes in it, before or after a checkpoint folded them into the file: every key the
// file or the last good copy holds is there after the open and after the next one, with a value it
// was given.
TEST_F(PrefsRecoveryTest, AFlipInTheWalLosesNoKeyTheFileOrTheCopyHolds) {
    std::map<std::string, std::vector<Value>> written;
    const Files played = playedStore(written);
    std::vector<std::string> inCopy;
    for (const auto& entry : GameKeys)
        inCopy.push_back(entry.first);
    std::vector<std::string> inFile = inCopy;
    inFile.push_back("player5");
    struct State {
        const char* name;
        Files files;
        std::vector<std::string> held;
    };
    const State states[] = {{"writes in the WAL", played, inCopy},
                            {"WAL folded into the file", checkpointed(played), inFile}};

    // The WAL's header, a byte of each field of every frame's header, and two bytes of each page.
    const std::size_t walSize = played.wal.size();
    const std::size_t frame = 24 + 4096;
    std::vector<std::size_t> flips;
    for (std::size_t at = 0; at < 32; ++at)
        flips.push_back(at);
    for (std::size_t start = 32; start + frame <= walSize; start += frame) {
        for (std::size_t field = 0; field < 24; field += 4)
            flips.push_back(start + field + (start / frame) % 4);
        flips.push_back(start + 24 + (start * 7) % 4096);
        flips.push_back(start + frame - 1 - (start * 13) % 2048);
    }
    int lossy = 0;
    for (const State& state : states) {
        for (const std::size_t at : flips) {
            SCOPED_TRACE(fmt::format("{}: bit {} of WAL byte {}", state.name, at % 8, at));
            TempDir trial;
            Files damaged = state.files;
            damaged.wal[at] = static_cast<char>(damaged.wal[at] ^ (1 << (at % 8)));
            damaged.put(trial.path());
            log.clear();
            std::vector<std::string> missing;
            {
                auto store = PrefsStore::open(trial.path());
                missing = missingKeys(*store, state.held, written);
            }
            // What the next run reads: the file as the store left it.
            for (const std::string& key : keysMissingFromFile(trial.path(), state.held))
                if (std::find(missing.begin(), missing.end(), key) == missing.end()) missing.push_back(key);
            if (!missing.empty()) {
                ++lossy;
                if (lossy <= 5)
                    ADD_FAILURE() << "lost " << missing.size() << " keys, " << missing[0] << " first";
            }
        }
    }
    std::cout << flips.size() << " flips over a WAL of " << walSize << " bytes in 2 states: " << lossy
              << " lose a key\n";
    EXPECT_EQ(lossy, 0);
}

// The file gone and its last good copy beside it: the entries come back from the copy, with one line
// that says so, and are written to a new file.
TEST_F(PrefsRecoveryTest, AMissingFileIsRestoredFromTheLastGoodCopy) {
    {
        auto store = PrefsStore::open(dir.path());
        for (const auto& [key, value] : GameKeys)
            write(*store, key, value);
    }
    ASSERT_TRUE(fs::exists(copyOf(dir.path())));
    ASSERT_FALSE(fs::exists(walOf(dir.path())));
    fs::remove(file());
    log.clear();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        auto store = PrefsStore::open(dir.path());
        EXPECT_EQ(store->entries().size(), GameKeys.size() + run);
        for (const auto& [key, value] : GameKeys)
            EXPECT_EQ(store->value(key), std::optional<Value>(value)) << key;
        EXPECT_EQ(log.count(LogLevel::Error), 1);
        EXPECT_TRUE(log.contains(copyOf(dir.path()).string(), LogLevel::Error));
        if (run == 0) store->setInt("player5", 5);
    }
    EXPECT_EQ(PrefsStore::open(dir.path())->getInt("player5"), 5);
}

// A store that cannot be written at start (a full disk; a read-only folder) whose WAL holds writes that
// SQLite cannot read without writing beside it: the file's entries are played with, the copy's fill in
// what the file lacks, one line says so, and the changes are saved once writing works again. Without
// the file, or with one it cannot read, the copy's entries are played with.
TEST_F(PrefsRecoveryTest, AnUnwritableStoreWithAWalItCannotReadPlaysWithTheFileAndTheCopy) {
    std::map<std::string, std::vector<Value>> written;
    const Files played = playedStore(written);
    struct Case {
        const char* name;
        bool fullDisk;
        bool withFile;
        bool fileUnreadable = false;
    };
    const Case cases[] = {{"full disk", true, true},
                          {"read-only folder", false, true},
                          {"read-only folder, no file", false, false},
                          {"read-only folder, a file it cannot read", false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir trial;
        const fs::path data = trial.path() / "data";
        fs::create_directory(data);
        Files files = played;
        if (!c.withFile) files.main.clear();
        if (!c.withFile || c.fileUnreadable) files.wal.clear();
        files.put(data);
        if (!c.withFile) fs::remove(storeFile(data));
        if (c.fileUnreadable) fs::permissions(storeFile(data), fs::perms::none);
        // The copy lacks what the file holds and holds a key the file lost.
        {
            auto extra = PrefsStore::open(trial.path() / "extra");
            for (const auto& [key, value] : GameKeys)
                write(*extra, key, value);
            extra->setInt("player7", 7);
        }
        fs::copy_file(copyOf(trial.path() / "extra"), copyOf(data), fs::copy_options::overwrite_existing);
        fs::permissions(trial.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        if (!c.fullDisk)
            fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            LogCapture childLog;
            rlimit normal{};
            if (!lvtest::cannotWrite(c.fullDisk, normal)) _exit(64);
            auto store = PrefsStore::open(data);
            const bool shown = store->getInt("Money") == 14502 && store->getInt("LevelNo") == 12 &&
                               store->getInt("player7") == 7 &&
                               store->entries().size() == GameKeys.size() + 1;
            const bool oneLine =
                childLog.count(LogLevel::Error) == 1 && childLog.contains("read-only", LogLevel::Error);
            store->setInt("Money", 15000);
            bool savedAgain = store->getInt("Money") == 15000;
            if (c.fullDisk) {
                setrlimit(RLIMIT_FSIZE, &normal);
                store->setInt("LevelNo", 14);
                savedAgain = savedAgain && childLog.contains("saved again", LogLevel::Info);
            }
            _exit((shown ? 0 : 1) | (oneLine ? 0 : 2) | (savedAgain ? 0 : 4));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks in the child: 1 shown, 2 one line, 4 saved again";
        fs::permissions(data, fs::perms::owner_all);
        if (c.fullDisk) {
            auto store = PrefsStore::open(data);
            EXPECT_EQ(store->getInt("Money"), 15000);
            EXPECT_EQ(store->getInt("LevelNo"), 14);
            EXPECT_EQ(store->getInt("player7"), 7);
            // What the WAL held and the run did not change is not written over.
            EXPECT_EQ(store->getInt("player5"), 5);
            EXPECT_EQ(store->getFloat("BladeSpeedVal"), 12.0f);
        } else if (c.withFile) {
            EXPECT_EQ(readBytes(storeFile(data)), played.main) << "the read-only file is left as it was";
            EXPECT_EQ(readBytes(walOf(data)), files.wal);
        }
    }
}

} // namespace
