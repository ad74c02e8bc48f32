/*
 * Runs PrefsStore and its static front end lv::Prefs against SQLite files in temporary folders,
 * and checks what survives kills, full disks, damaged bytes and vanished folders. The usual path
 * is to write through one store, close it so that the file is complete, change the file or the
 * process limits, then open again and compare both the values and the number of log lines. Writers
 * that are to be killed or refused disk space run in a forked child, which reports by exit status
 * or through a pipe because its assertions would not reach the parent. A capture shared by a whole
 * test is cleared where the preparation may log, so that the counts cover just the open under
 * test.
 */
#include "platform/prefs/prefs.h"
#include "platform/prefs/sync_system.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <variant>

#include <csignal>
#include <fmt/format.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/file_permissions.h"
#include "tests/support/game_keys.h"
#include "tests/support/temp_dir.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace fs = std::filesystem;
using lv::LogCapture;
using lv::LogLevel;
using lv::PrefsStore;

namespace {

using lvtest::TempDir;

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened gives an empty
// string and no error.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file. The temporary stream closes at the end of the statement, so the bytes
// have left it before the caller opens the file again.
void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The standard fixes the sequence of mt19937 for a given seed, so the same seed gives the same
// damage on every run.
std::string randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xff);
    return bytes;
}

using Value = std::variant<int, float, std::string>;

// The key is borrowed, not copied: the string it points to must outlive the entry.
struct Entry {
    const char* key;
    Value value;
};

const float Inf = std::numeric_limits<float>::infinity();

// Values where a careless round trip would show: limits of int and float, a negative zero that
// compares equal to zero, an empty text and an empty key. The text with an inner NUL needs its
// explicit length 3, since a string built from the bare literal would stop after "a".
const Entry Entries[] = {
    {"int.zero", 0},
    {"int.negative", -5000},
    {"int.min", INT_MIN},
    {"int.max", INT_MAX},
    {"float.tenths", 0.7f},
    {"float.negativeZero", -0.0f},
    {"float.smallestDenormal", std::numeric_limits<float>::denorm_min()},
    {"float.max", std::numeric_limits<float>::max()},
    {"float.inf", Inf},
    {"float.negativeInf", -Inf},
    {"float.nan", std::numeric_limits<float>::quiet_NaN()},
    {"float.negativeNan", std::bit_cast<float>(0xffc00000u)},
    {"float.nanWithPayload", std::bit_cast<float>(0x7fc12345u)},
    {"text.empty", std::string()},
    {"text.true", std::string("True")},
    {"text.utf8", std::string("Gr\xc3\xa4s \xe2\x98\x98")},
    {"text.innerNul", std::string("a\0b", 3)},
    {"text.long", std::string(10000, 'x')},
    {"LEVEL - ", 3},
    {"", 11},
};

// The alternative held by the variant picks the setter. The last branch can take the string
// without a check because int and float are already ruled out.
void write(PrefsStore& store, const Entry& entry) {
    if (const int* i = std::get_if<int>(&entry.value))
        store.setInt(entry.key, *i);
    else if (const float* f = std::get_if<float>(&entry.value))
        store.setFloat(entry.key, *f);
    else
        store.setString(entry.key, std::get<std::string>(entry.value));
}

// A write of another type than entry's, which entry's own write then replaces.
void writeOtherType(PrefsStore& store, const Entry& entry) {
    // Text entries are first stored as the int 99, int and float entries as the text "stale", so
    // the write that follows has to change the stored type as well as the value.
    if (std::holds_alternative<std::string>(entry.value))
        store.setInt(entry.key, 99);
    else
        store.setString(entry.key, "stale");
}

// The entry reads back exactly through its own type; reads of the other types give their defaults.
void expectStored(const PrefsStore& store, const Entry& entry) {
    SCOPED_TRACE(entry.key);
    EXPECT_TRUE(store.hasKey(entry.key));
    // None of the three defaults occurs in Entries, so a read that wrongly converts a stored value
    // cannot pass for one that gave its default.
    const int intDefault = 123456;
    const float floatDefault = -1.5f;
    const std::string textDefault = "default";
    const int* i = std::get_if<int>(&entry.value);
    const float* f = std::get_if<float>(&entry.value);
    const std::string* text = std::get_if<std::string>(&entry.value);

    // For a float entry such as 0.7 the pointer i is null, so the expected int is the default
    // 123456.
    EXPECT_EQ(store.getInt(entry.key, intDefault), i ? *i : intDefault);
    const float readFloat = store.getFloat(entry.key, floatDefault);
    // NaN is unequal to itself, so such an entry is checked for being NaN and its sign and payload
    // are not compared. Other floats are compared by their bits, which tells -0.0 from 0.0.
    if (f && std::isnan(*f))
        EXPECT_TRUE(std::isnan(readFloat));
    else
        EXPECT_EQ(std::bit_cast<std::uint32_t>(readFloat),
                  std::bit_cast<std::uint32_t>(f ? *f : floatDefault));
    EXPECT_EQ(store.getString(entry.key, textDefault), text ? *text : textDefault);
}

// GoogleTest builds a new fixture for each test, so tests share neither folder nor log. Calling
// open() again on the same folder stands for a restart of the game, provided the earlier store was
// closed first.
class PrefsStoreTest : public ::testing::Test {
protected:
    fs::path file() const { return dir.path() / PrefsStore::FileName; }
    std::unique_ptr<PrefsStore> open() const { return PrefsStore::open(dir.path()); }

    TempDir dir;
    LogCapture log;
};

TEST_F(PrefsStoreTest, EachTypeRoundTripsAcrossReopenAndOtherTypesReadTheDefault) {
    {
        auto store = open();
        ASSERT_TRUE(store->persistent());
        EXPECT_EQ(store->file(), file());
        for (const Entry& entry : Entries) {
            // Must come before the writes: it shows that the key is new, so what is read
            // afterwards comes from this round.
            EXPECT_FALSE(store->hasKey(entry.key)) << entry.key;
            writeOtherType(*store, entry);
            write(*store, entry);
            expectStored(*store, entry);
        }
    }
    // The first store was closed at the end of its scope, so these values can come from the disk
    // alone.
    auto reopened = open();
    for (const Entry& entry : Entries)
        expectStored(*reopened, entry);
    // "int" is the beginning of several stored keys; a lookup has to match the whole key.
    EXPECT_FALSE(reopened->hasKey("int"));

    auto memory = PrefsStore::inMemory();
    EXPECT_FALSE(memory->persistent());
    EXPECT_TRUE(memory->file().empty());
    for (const Entry& entry : Entries) {
        writeOtherType(*memory, entry);
        write(*memory, entry);
        expectStored(*memory, entry);
    }
    // Counts records of every level, so neither the two opens nor the type changes may log even an
    // information line.
    EXPECT_EQ(log.records().size(), 0u);
}

TEST_F(PrefsStoreTest, WritesSurviveSigkillRightAfterTheyReturn) {
    const int writes = 1500; // past SQLite's automatic checkpoint at 1000 pages
    // Forks while the parent has no store open, because a SQLite connection must not be carried
    // over into a child process.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        auto store = open();
        for (int i = 1; i <= writes; ++i)
            store->setInt("Money", i);
        store->setFloat("BladeLengthVal", 1.3f);
        store->setString("CapacityFull", "True");
        // SIGKILL runs no destructors and no exit handlers, so the store is not closed. The parent
        // can read back just what had been handed to the kernel when the setters returned.
        kill(getpid(), SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The signal has to be SIGKILL: a child that aborted earlier would also count as signaled, but
    // without having made its writes.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    auto store = open();
    EXPECT_EQ(store->getInt("Money"), writes);
    EXPECT_EQ(store->getFloat("BladeLengthVal"), 1.3f);
    EXPECT_EQ(store->getString("CapacityFull"), "True");
    EXPECT_EQ(log.count(LogLevel::Error), 0);
}

// A process killed (_exit) before the n-th write to the WAL of a transaction over several pages, for
// every n until the transaction completes: the store then holds all of its writes or none.
TEST_F(PrefsStoreTest, AKillBeforeAnyWalWriteOfATransactionLeavesAllOrNone) {
    {
        auto store = open();
        // Gives the keys A0, N1, z2, A3 and so on, with 200 bytes each. In key order these 18,000
        // bytes lie between "A", "Money" and "zz", which keeps the three updated entries apart and
        // makes the transaction touch several pages.
        for (int i = 0; i < 90; ++i)
            store->setString((i % 3 == 0   ? "A"
                              : i % 3 == 1 ? "N"
                                           : "z") +
                                 std::to_string(i),
                             std::string(200, 'p'));
        store->setInt("A", 1);
        store->setInt("Money", 1);
        store->setInt("zz", 1);
    }
    int kills = 0;
    // Has no end condition of its own: it stops when a child gets through its commit, or at the
    // limit below. With n = 1 the child dies before its first WAL write, with n = 2 after one has
    // been made.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            auto store = open();
            int writes = 0;
            // Set after open(), so writes made while opening are not counted. The counter rises
            // just for paths ending in "-wal", as the left side of && is tested first; returning
            // true lets the write go ahead. The hook refers to locals, which stay valid because
            // the child leaves by _exit.
            PrefsStore::setWriteHook([&](const char* path) {
                if (std::string_view(path).ends_with("-wal") && ++writes == n) _exit(0);
                return true;
            });
            store->begin();
            store->setInt("A", 2);
            store->setInt("Money", 2);
            store->setInt("zz", 2);
            store->commit();
            // Status 3 tells a child that finished its commit from one that died in the hook with
            // status 0. _exit skips the destructor, so closing the store cannot complete what
            // commit() left undone.
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        auto store = open();
        const int a = store->getInt("A"), money = store->getInt("Money"), zz = store->getInt("zz");
        // This open works on whatever the dead child left. A mix such as 2, 1, 1 would mean that
        // part of a transaction became visible.
        EXPECT_TRUE((a == 1 && money == 1 && zz == 1) || (a == 2 && money == 2 && zz == 2))
            << a << " " << money << " " << zz;
        // Here commit() had returned, so the old values are no longer acceptable, and there are no
        // further writes to interrupt.
        if (WEXITSTATUS(status) == 3) {
            EXPECT_EQ(money, 2);
            break;
        }
        ++kills;
        // Ends the test if no child ever completes, for example because each run adds further WAL
        // writes.
        ASSERT_LT(n, 100);
    }
    EXPECT_GE(kills, 4) << "the transaction is several WAL writes";
}

TEST_F(PrefsStoreTest, DeleteAllRemovesEveryKeyAndLaterWritesRecreateTheirs) {
    {
        auto store = open();
        store->setInt("Money", 900);
        store->setFloat("BladeSpeedVal", 6.0f);
        store->setString("CapacityFull", "True");
        store->deleteAll();
        EXPECT_FALSE(store->hasKey("Money"));
        EXPECT_FALSE(store->hasKey("CapacityFull"));
        EXPECT_EQ(store->getFloat("BladeSpeedVal", 4.0f), 4.0f);
        store->setInt("Money", 925);
    }
    // Money must be 925, written after the deletion, and not 900. The two other keys being absent
    // shows that the deletion reached the file and not just the values in memory.
    auto store = open();
    EXPECT_EQ(store->getInt("Money"), 925);
    EXPECT_FALSE(store->hasKey("BladeSpeedVal"));
    EXPECT_FALSE(store->hasKey("CapacityFull"));
}

// Damage done to the store file before it is opened.
struct Damage {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture and get both paths as
    // arguments. It returns void because the ASSERT macros need a function without a return value.
    void (*apply)(const fs::path& dir, const fs::path& file);
};

// GoogleTest finds this by the type of its argument and uses it to print the parameter; otherwise
// it would show the raw bytes of the struct.
void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.name;
}

// Writes nothing: it reads the page size from the SQLite header, two bytes at offset 16 with the
// high byte first. Bytes 0x10 0x00 give 16 * 256 + 0 = 4096. The caller must pass at least 18
// bytes.
std::size_t writeRealStorePageSize(const std::string& bytes) {
    const unsigned size =
        (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
    // 65536 does not fit in two bytes, so the file format stores it as 1.
    return size == 1 ? 65536 : size;
}

// Takes the folder, not the file. The suffix is added to the string because the path operator /
// would make it a separate component.
fs::path copyOf(const fs::path& dir) {
    return (dir / PrefsStore::FileName).string() + PrefsStore::CopySuffix;
}

// A real store of several pages, closed cleanly, without its last good copy; returns its page size.
std::size_t writeRealStore(const fs::path& dir) {
    {
        // 300 values of 100 bytes make 30,000 bytes, enough for several pages. The letter follows
        // from the number, so key27 holds 'b', since 27 % 26 is 1, and a reader can work out what
        // each key should hold.
        auto store = PrefsStore::open(dir);
        for (int i = 0; i < 300; ++i)
            store->setString(fmt::format("key{}", i), std::string(100, 'a' + i % 26));
    }
    // With the copy in place, a store opened on the damaged file could get its entries from there,
    // and the tests would not see what the file alone gives.
    fs::remove(copyOf(dir));
    // The first 100 bytes are the SQLite header; the page size in it is decoded as in
    // writeRealStorePageSize.
    const std::string header = readBytes(dir / PrefsStore::FileName).substr(0, 100);
    const unsigned size =
        (static_cast<unsigned char>(header[16]) << 8) | static_cast<unsigned char>(header[17]);
    return size == 1 ? 65536 : size;
}

// Three kinds of damage after which no entry is expected back: a file that is no database, one cut
// down to its first pages, and one where everything after the first page is noise.
const Damage Damages[] = {
    {"RandomBytes",
     [](const fs::path&, const fs::path& file) {
         // Both the file and its WAL are garbage, so the test can also check that the two are kept
         // together.
         writeBytes(file, randomBytes(8192, 1));
         writeBytes(file.string() + "-wal", randomBytes(4096, 2));
     }},
    {"TruncatedDatabase",
     [](const fs::path& dir, const fs::path& file) {
         const std::size_t page = writeRealStore(dir);
         // Makes sure that cutting to two pages really removes content.
         ASSERT_GT(fs::file_size(file), 3 * page);
         fs::resize_file(file, 2 * page);
     }},
    {"OverwrittenPages",
     [](const fs::path& dir, const fs::path& file) {
         const std::size_t page = writeRealStore(dir);
         std::string bytes = readBytes(file);
         ASSERT_GT(bytes.size(), 2 * page);
         // The first page keeps its header, so the file still looks like a database and the damage
         // shows when later pages are read.
         bytes.replace(page, bytes.size() - page, randomBytes(bytes.size() - page, 3));
         writeBytes(file, bytes);
     }},
};

// Takes WithParamInterface and not TestWithParam, which would bring in a second ::testing::Test
// base beside the one from PrefsStoreTest.
class PrefsStoreCorruptTest : public PrefsStoreTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(PrefsStoreCorruptTest, KeepsTheFileAsideAndStartsFromDefaults) {
    GetParam().apply(dir.path(), file());
    // Taken before the open, which moves the file away; it is what the file kept aside is compared
    // with.
    const std::string bytes = readBytes(file());
    const fs::path wal = file().string() + "-wal";
    // Empty when the damage left no WAL, in which case the check of the WAL kept aside is skipped.
    const std::optional<std::string> walBytes =
        fs::exists(wal) ? std::optional(readBytes(wal)) : std::nullopt;
    // Some of the damages open a real store first; the count of one error must cover just the open
    // that follows.
    log.clear();

    auto store = open();
    EXPECT_EQ(log.count(LogLevel::Error), 1);
    EXPECT_TRUE(log.contains(file().string(), LogLevel::Error));
    ASSERT_TRUE(store->persistent());
    EXPECT_FALSE(store->hasKey("key0"));
    EXPECT_EQ(store->getInt("Money", 5), 5);

    const std::vector<fs::path> aside = lvtest::movedAside(dir.path(), PrefsStore::FileName);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(log.contains(aside[0].string(), LogLevel::Error));
    EXPECT_EQ(readBytes(aside[0]), bytes);
    if (walBytes) {
        // The WAL has to move under the name of its database: separated from it, its content would
        // be lost to whoever examines the file, and a new database must not find an old WAL beside
        // it.
        EXPECT_EQ(readBytes(aside[0].string() + "-wal"), *walBytes);
    }

    store->setInt("Money", 40);
    // Closes the store before the same file is opened again. The error count stays at 1, so the
    // new file is accepted as it is and not set aside in its turn.
    store.reset();
    EXPECT_EQ(open()->getInt("Money"), 40);
    EXPECT_EQ(log.count(LogLevel::Error), 1);
}

// GoogleTest accepts letters, digits and underscores in these names and needs them unique, which
// limits what Damage::name may hold.
INSTANTIATE_TEST_SUITE_P(Damages, PrefsStoreCorruptTest, ::testing::ValuesIn(Damages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefsStoreTest, UnwritableFolderGivesAStoreInMemory) {
    const fs::path regularFile = dir.path() / "not-a-folder";
    writeBytes(regularFile, "x");
    // The first path cannot be created because its parent is a regular file; the second is that
    // file itself. In both cases the file must keep its content.
    for (const fs::path& dataDir : {regularFile / "Lawnvale", regularFile}) {
        SCOPED_TRACE(dataDir.string());
        log.clear();
        auto store = PrefsStore::open(dataDir);
        EXPECT_EQ(log.count(LogLevel::Error), 1);
        EXPECT_TRUE(log.contains(dataDir.string(), LogLevel::Error));
        EXPECT_FALSE(store->persistent());
        store->setInt("Money", 12);
        store->setString("CapacityFull", "True");
        EXPECT_EQ(store->getInt("Money"), 12);
        EXPECT_TRUE(store->hasKey("CapacityFull"));
        // Still the one error from opening: writes that stay in memory do not log again.
        EXPECT_EQ(log.count(LogLevel::Error), 1);
        EXPECT_EQ(readBytes(regularFile), "x");
    }
}

TEST_F(PrefsStoreTest, FailedWritesLogOnceKeepValuesAndAreSavedWhenWritingWorksAgain) {
    // In a child: a file size limit makes the disk "full" for a while.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the
        // signal ignored, the write fails with an error instead, as on a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        LogCapture childLog;
        auto store = open();
        store->setInt("LevelNo", 3);
        rlimit normal{};
        getrlimit(RLIMIT_FSIZE, &normal);
        rlimit full = normal;
        // Lowers the soft limit alone; the hard limit stays, so the process may raise the soft one
        // again without privileges.
        full.rlim_cur = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &full);
        // A commit puts at least one page in the WAL, and SQLite's smallest page has 512 bytes, so
        // 200 commits need over 100,000 bytes, more than the 65,536 allowed.
        for (int i = 1; i <= 200; ++i)
            store->setInt("Money", i);
        const bool oneError = childLog.count(LogLevel::Error) == 1;
        const bool kept = store->getInt("Money") == 200;
        setrlimit(RLIMIT_FSIZE, &normal);
        // Writes a different key on purpose: the parent later finds Money at 200, so this write
        // must also have saved the values whose own writes failed.
        store->setFloat("BladeSpeedVal", 6.0f);
        const bool savedAgain = childLog.count(LogLevel::Info) == 1 && childLog.count(LogLevel::Error) == 1;
        // One bit per failed check, so failures can be read apart: 5 means that the error count
        // and the recovery failed. _exit leaves the store unclosed, so its destructor cannot be
        // what saves the values.
        _exit((oneError ? 0 : 1) | (kept ? 0 : 2) | (savedAgain ? 0 : 4));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0)
        << "failed checks in the child: 1 error count, 2 memory value, 4 recovery";

    auto store = open();
    EXPECT_EQ(store->getInt("Money"), 200);
    EXPECT_EQ(store->getInt("LevelNo"), 3);
    EXPECT_EQ(store->getFloat("BladeSpeedVal"), 6.0f);
}

// A store that cannot be opened for writing at start (a full disk, made here by a file size limit of
// 0 in a child; a read-only folder, by a child without root's permission overrides): its entries are read,
// one line says so, nothing stored is lost, and the changes are saved once the file can be written.
TEST_F(PrefsStoreTest, AStoreThatCannotBeWrittenAtStartIsReadAndSavedOnceItCanBe) {
    for (const bool fullDisk : {true, false}) {
        SCOPED_TRACE(fullDisk ? "full disk" : "read-only folder");
        TempDir trial;
        // A subfolder, so its write permission can be taken away without touching the temporary
        // folder around it.
        const fs::path data = trial.path() / "data";
        {
            auto store = PrefsStore::open(data);
            store->setInt("Money", 1234);
            store->setInt("LevelNo", 4);
        }
        const std::string before = readBytes(data / PrefsStore::FileName);
        // Lets other users read and enter the outer folder, so the child can reach the data
        // whichever user it runs as.
        fs::permissions(trial.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
        if (!fullDisk)
            fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            LogCapture childLog;
            rlimit normal{};
            // Status 64 lies outside the bits 1, 2, 4 and 8 used below, so a failed preparation is
            // not taken for a failed check. The variable normal has to come back with the earlier
            // limit, as it is restored from there.
            if (!lvtest::cannotWrite(fullDisk, normal)) _exit(64);
            auto store = PrefsStore::open(data);
            const bool shown = store->getInt("Money") == 1234 && store->getInt("LevelNo") == 4;
            const bool oneLine =
                childLog.count(LogLevel::Error) == 1 && childLog.contains("read-only", LogLevel::Error);
            store->setInt("Money", 1300);
            // The change is visible in memory, and the failed attempt to store it adds no second
            // error line.
            const bool kept = store->getInt("Money") == 1300 && childLog.count(LogLevel::Error) == 1;
            // Stays true for the read-only folder, where the child cannot lift the obstacle and so
            // has no recovery to check.
            bool savedAgain = true;
            if (fullDisk) {
                setrlimit(RLIMIT_FSIZE, &normal);
                store->setInt("LevelNo", 5);
                savedAgain = childLog.contains("saved again", LogLevel::Info);
            }
            _exit((shown ? 0 : 1) | (oneLine ? 0 : 2) | (kept ? 0 : 4) | (savedAgain ? 0 : 8));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "failed checks in the child: 1 shown, 2 one line, 4 kept in memory, 8 saved again";
        // Gives the owner write permission again, so the parent can open the store normally and
        // the temporary folder can be removed.
        fs::permissions(data, fs::perms::owner_all);
        auto store = PrefsStore::open(data);
        if (fullDisk) {
            // 1300 was set while the disk was full and is here because the later write of LevelNo
            // saved it too. In the read-only case it ended with the child, so 1234 remains.
            EXPECT_EQ(store->getInt("Money"), 1300);
            EXPECT_EQ(store->getInt("LevelNo"), 5);
        } else {
            EXPECT_EQ(readBytes(data / PrefsStore::FileName), before)
                << "the read-only file is left as it was";
            EXPECT_EQ(store->getInt("Money"), 1234);
        }
    }
}

TEST_F(PrefsStoreTest, VanishedFileIsWrittenAgainFromMemory) {
    const fs::path dataDir = dir.path() / "Lawnvale";
    auto store = PrefsStore::open(dataDir);
    store->setInt("Money", 40);
    store->setString("CapacityFull", "True");
    // On Linux, removing an open file does not make writes to it fail: they would go to a file
    // without a name and be gone at close. The store therefore has to notice that its path has
    // vanished.
    fs::remove_all(dataDir);

    // The first write after the loss has to bring back the folder, the file and the earlier
    // entries from memory; the second must work without another error.
    store->setInt("LevelNo", 3);
    store->setInt("Money", 41);
    EXPECT_EQ(log.count(LogLevel::Error), 1);
    EXPECT_TRUE(log.contains((dataDir / PrefsStore::FileName).string(), LogLevel::Error));
    store.reset();

    auto reopened = PrefsStore::open(dataDir);
    EXPECT_EQ(reopened->getInt("Money"), 41);
    EXPECT_EQ(reopened->getInt("LevelNo"), 3);
    EXPECT_EQ(reopened->getString("CapacityFull"), "True");
    EXPECT_EQ(log.count(LogLevel::Error), 1);
}

// The error_code overload does not throw for a missing file. It returns the largest possible
// number then, so ec has to be tested; a missing WAL and an empty one both count as 0.
std::uintmax_t sizeOrZero(const fs::path& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

// The checkpoints work: over 100,000 writes the WAL stays small, and the file holds the writes.
TEST_F(PrefsStoreTest, WalStaysSmallOverManyWrites) {
    const fs::path wal = file().string() + "-wal";
    const int writes = 100000;
    std::uintmax_t largest = 0;
    {
        auto store = open();
        for (int i = 1; i <= writes; ++i) {
            store->setInt("Money", i);
            // Asks for the size at 200 points, not after each write, to keep the loop quick; a
            // short peak between two samples goes unseen.
            if (i % 500 == 0) largest = std::max(largest, sizeOrZero(wal));
        }
        largest = std::max(largest, sizeOrZero(wal));
        std::cout << "WAL after " << writes << " writes: " << sizeOrZero(wal) << " bytes, at most " << largest
                  << " bytes\n";
        // Checked while the store is open, since a clean close removes the WAL. The bound is
        // 3,145,728 bytes; without checkpoints, 100,000 commits of at least 512 bytes would need
        // over 50 million.
        EXPECT_LT(largest, 3u << 20);
    }
    EXPECT_EQ(open()->getInt("Money"), writes);
    EXPECT_EQ(log.count(LogLevel::Error), 0);
}

// Going to the background syncs through the store's engine system: the file alone, without its WAL,
// holds every write. An engine without the system leaves the store alone.
TEST_F(PrefsStoreTest, BackgroundSyncPutsEveryWriteInTheFile) {
    auto store = open();
    // The front end gets a raw pointer and the test keeps ownership, so the pointer is cleared
    // again before the store is destroyed.
    lv::Prefs::setCurrent(store.get());
    for (int i = 1; i <= 150; ++i)
        lv::Prefs::setInt("Money", i);
    lv::Prefs::setString("CapacityFull", "True");
    const fs::path wal = file().string() + "-wal";
    // The test means something only if writes are still waiting in the WAL, so 150 of them must be
    // too few to have emptied it.
    ASSERT_GT(sizeOrZero(wal), 0u);
    {
        lv::Engine bare;
        bare.setBackground(true);
    }
    EXPECT_GT(sizeOrZero(wal), 0u) << "the engine knows nothing of the store";
    {
        // The result of system() is thrown away: the call is there for its effect on the engine,
        // which then syncs the current store when it goes to the background.
        lv::Engine engine;
        (void)engine.system<lv::PrefsSyncSystem>();
        engine.setBackground(true);
    }
    lv::Prefs::setCurrent(nullptr);
    // The store is still open, so it was the sync that emptied the WAL and not a close.
    EXPECT_EQ(sizeOrZero(wal), 0u);

    TempDir copy;
    // Copies the database file without its WAL; a write that was still waiting there would be
    // missing from the copy.
    fs::copy_file(file(), copy.path() / PrefsStore::FileName);
    auto fromFile = PrefsStore::open(copy.path());
    EXPECT_EQ(fromFile->getInt("Money"), 150);
    EXPECT_EQ(fromFile->getString("CapacityFull"), "True");
    EXPECT_EQ(store->sync(), "");
    EXPECT_EQ(log.count(LogLevel::Error), 0);
}

// Kills a writer at random moments of repeated writes: every write it reported as done is there.
TEST_F(PrefsStoreTest, EveryReportedWriteSurvivesKillsAtRandomMoments) {
    std::mt19937 random(10);
    // Carried from round to round: the highest value known to be stored, which no later open may
    // fall below.
    int reported = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // With the parent as the sole reader, a child left behind after a failed assertion
            // gets an error or SIGPIPE on its next report and does not run on forever.
            close(pipeEnds[0]);
            auto store = open();
            // Goes on from the stored value, so Money grows over the rounds and a lost write shows
            // as a smaller number.
            for (int i = store->getInt("Money") + 1;; ++i) {
                store->setInt("Money", i);
                store->setFloat("BladeLengthVal", static_cast<float>(i % 100));
                // Sent after both setters have returned, so a report stands for two finished
                // writes. An int is far below PIPE_BUF and is written whole, so the parent does
                // not read half a number.
                if (::write(pipeEnds[1], &i, sizeof i) != sizeof i) _exit(1);
            }
        }
        // If the parent kept this end open, a read after the child's death would block forever
        // instead of returning 0.
        close(pipeEnds[1]);
        // Between 1 and 1500 reports. The seed fixes this number, but the point at which the
        // signal reaches the child still varies from run to run.
        const int reports = 1 + static_cast<int>(random() % 1500);
        for (int n = 0; n < reports; ++n) {
            int value = 0;
            ASSERT_EQ(::read(pipeEnds[0], &value, sizeof value), static_cast<ssize_t>(sizeof value));
            reported = value;
        }
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(pipeEnds[0]);
        ASSERT_TRUE(WIFSIGNALED(status));

        auto store = open();
        const int money = store->getInt("Money");
        // Greater is normal: the child runs on while reports wait in the pipe, so it may have
        // stored values the parent has not read.
        EXPECT_GE(money, reported);
        // The writes land in order: the blade is that of the last wallet or of the one before.
        const float blade = store->getFloat("BladeLengthVal", -1);
        // Killed between its two writes of 205, the child leaves money 205 and blade 4, from 204;
        // killed after them, blade 5. The default -1 matches neither, so a missing blade fails
        // too.
        EXPECT_TRUE(blade == static_cast<float>(money % 100) ||
                    blade == static_cast<float>((money - 1) % 100))
            << money << " " << blade;
        reported = money;
    }
    EXPECT_EQ(log.count(LogLevel::Error), 0);
}

// A store of a few entries, closed cleanly so that everything is in the file; without its last good
// copy, so that what the file alone holds is read.
struct SmallStore {
    std::vector<Entry> entries = {{"Money", 1234},         {"LevelNo", 7},
                                  {"CapacityVal", 9},      {"BladeLengthVal", 1.5f},
                                  {"BladeSpeedVal", 6.0f}, {"CapacityFull", std::string("True")},
                                  {"player7", 7}};
    std::string bytes;

    // Closes the store, removes the copy and then reads the file, in that order: before the close,
    // writes could still be in the WAL and missing from bytes.
    explicit SmallStore(const fs::path& dir) {
        {
            auto store = PrefsStore::open(dir);
            for (const Entry& entry : entries)
                write(*store, entry);
        }
        fs::remove(copyOf(dir));
        bytes = readBytes(dir / PrefsStore::FileName);
    }

    // Every entry reads as written or is absent; returns how many are absent.
    int check(const PrefsStore& store) const {
        // A missing key is counted and left to the caller to judge, while a key that is present
        // with another value fails at once in expectStored.
        int absent = 0;
        for (const Entry& entry : entries) {
            if (!store.hasKey(entry.key)) {
                ++absent;
                continue;
            }
            expectStored(store, entry);
        }
        return absent;
    }
};

// Damage inside the records: a value never changes silently. An entry that does not read right is
// absent with an error line, and the others still read.
TEST_F(PrefsStoreTest, BitFlipsAndTruncationsNeverChangeAValueSilently) {
    const SmallStore original(dir.path());
    const std::size_t size = original.bytes.size();
    // Without a WAL the bytes read above are the whole store, so a trial needs no other file.
    ASSERT_FALSE(fs::exists(file().string() + "-wal"));
    std::mt19937 random(7);
    struct Damaged {
        std::string name;
        std::string bytes;
    };
    std::vector<Damaged> damages;
    // The records sit at the end of the table's page, the last page of so small a file.
    for (int n = 0; n < 1024; ++n) {
        std::string bytes = original.bytes;
        // Picks one of the last 512 bytes: a remainder of 0 gives the last byte, 511 the byte at
        // size - 512.
        const std::size_t at = size - 1 - random() % 512;
        const int bit = static_cast<int>(random() % 8);
        bytes[at] = static_cast<char>(bytes[at] ^ (1 << bit));
        damages.push_back({fmt::format("flip of bit {} at {}", bit, at), bytes});
    }
    for (std::size_t cut : {std::size_t(1), std::size_t(7), std::size_t(100), size / 2})
        damages.push_back({fmt::format("cut by {}", cut), original.bytes.substr(0, size - cut)});

    int keptSome = 0;
    for (const Damaged& damage : damages) {
        SCOPED_TRACE(damage.name);
        TempDir trial;
        writeBytes(trial.path() / PrefsStore::FileName, damage.bytes);
        log.clear();
        auto store = PrefsStore::open(trial.path());
        const int absent = original.check(*store);
        if (absent > 0) {
            // Tied to a loss because a flip may hit bytes that belong to no entry, and then there
            // is nothing to report.
            EXPECT_GE(log.count(LogLevel::Error), 1);
        }
        // Counts the trials that lost some entries but not the whole store, which shows that
        // entries are recovered one by one.
        if (absent > 0 && absent < static_cast<int>(original.entries.size())) ++keptSome;
        // A shortened file must be reported even if each entry still reads.
        if (damage.name.starts_with("cut")) {
            EXPECT_GE(log.count(LogLevel::Error), 1);
        }
    }
    // Most damage costs one entry, not all of them.
    EXPECT_GT(keptSome, 100);
}

// A bit flipped anywhere in the pages of a store of the game's 17 keys, closed cleanly (its last good
// copy beside it): every key but the damaged one reads its value, and the damaged one reads right from
// the copy or is absent with an error line. Without the copy, what the file alone keeps is counted.
TEST_F(PrefsStoreTest, AFlipInAnyPageLosesAtMostTheEntryItDamaged) {
    std::vector<Entry> game;
    for (const auto& [key, value] : lvtest::gameKeys())
        game.push_back({key.c_str(), value});
    {
        auto store = open();
        for (const Entry& entry : game)
            write(*store, entry);
    }
    const std::string bytes = readBytes(file());
    const std::string copy = readBytes(copyOf(dir.path()));
    ASSERT_FALSE(copy.empty());
    const std::size_t page = writeRealStorePageSize(bytes);
    std::vector<std::size_t> flips;
    // 31 is odd, so at % 8 passes through all eight bits as the offset moves on: byte 0 gets bit
    // 0, byte 31 bit 7, byte 62 bit 6.
    for (std::size_t at = 0; at < bytes.size(); at += 31)
        flips.push_back(at);
    // The steps above pass over this byte, as 31 * 250 is 7750; it is added if the file is long
    // enough to have it.
    if (bytes.size() > 7754) flips.push_back(7754);

    int worst = 0, withLoss = 0, lostWithoutCopy = 0, flipsLosingAllWithoutCopy = 0;
    for (const bool withCopy : {true, false}) {
        for (const std::size_t at : flips) {
            // Pages are numbered from 1, as SQLite does: with pages of 4096 bytes, byte 7754 lies
            // in page 2.
            SCOPED_TRACE(fmt::format("bit {} of byte {} (page {}{}", at % 8, at, at / page + 1,
                                     withCopy ? ")" : "), no copy"));
            TempDir trial;
            std::string damaged = bytes;
            damaged[at] = static_cast<char>(damaged[at] ^ (1 << (at % 8)));
            writeBytes(trial.path() / PrefsStore::FileName, damaged);
            if (withCopy) writeBytes(copyOf(trial.path()), copy);
            log.clear();
            auto store = PrefsStore::open(trial.path());
            int lost = 0;
            for (const Entry& entry : game) {
                if (!store->hasKey(entry.key)) {
                    ++lost;
                    continue;
                }
                expectStored(*store, entry);
            }
            if (lost > 0) {
                EXPECT_GE(log.count(LogLevel::Error), 1);
            }
            if (withCopy) {
                // Just the pass with the copy has a bound on lost keys. Without the copy, the
                // losses are added up and printed, while changed values and silent losses still
                // fail.
                EXPECT_LE(lost, 1);
                worst = std::max(worst, lost);
                withLoss += lost > 0;
            } else {
                lostWithoutCopy += lost;
                flipsLosingAllWithoutCopy += lost == static_cast<int>(game.size());
            }
        }
    }
    std::cout << flips.size() << " flips over " << bytes.size() / page << " pages: with the copy " << withLoss
              << " lose a key (at most " << worst << "); without it " << lostWithoutCopy
              << " keys lost in all, every key in " << flipsLosingAllWithoutCopy << "\n";
}

// A damaged page inside the table: the entries that still read go on in a new file, and the damaged
// file is kept aside byte for byte.
TEST_F(PrefsStoreTest, DamagedPageKeepsTheEntriesThatStillReadAndTheFileAside) {
    const std::size_t page = writeRealStore(dir.path());
    std::string bytes = readBytes(file());
    // More than four pages, so that with the last one destroyed there are others left to recover
    // entries from.
    ASSERT_GT(bytes.size(), 4 * page);
    bytes.replace(bytes.size() - page, page, randomBytes(page, 4));
    writeBytes(file(), bytes);
    log.clear();

    int kept = 0;
    {
        auto store = open();
        for (int i = 0; i < 300; ++i) {
            const std::string key = fmt::format("key{}", i);
            if (!store->hasKey(key)) continue;
            ++kept;
            EXPECT_EQ(store->getString(key), std::string(100, static_cast<char>('a' + i % 26))) << key;
        }
        // Both bounds are needed: none kept would mean that nothing was recovered, 300 that the
        // damage had missed the entries.
        EXPECT_GT(kept, 0);
        EXPECT_LT(kept, 300);
        EXPECT_TRUE(log.contains(fmt::format("kept the {} entries that read right", kept), LogLevel::Error));
        store->setInt("Money", 41);
    }
    const std::vector<fs::path> aside = lvtest::movedAside(dir.path(), PrefsStore::FileName);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readBytes(aside[0]), bytes);

    log.clear();
    auto reopened = open();
    // The recovered entries and Money, nothing more: the new file lost none of them and took in
    // nothing from the damaged page.
    EXPECT_EQ(reopened->entries().size(), static_cast<std::size_t>(kept) + 1);
    EXPECT_EQ(reopened->getInt("Money"), 41);
    EXPECT_EQ(log.count(LogLevel::Error), 0);
}

// A store written before entries had checksums: its entries are taken over, once.
TEST_F(PrefsStoreTest, StoreOfTheEarlierFormatIsTakenOver) {
    {
        // Built with SQLite directly to get the earlier table prefs, which has three columns and
        // no checksum. As the reads below show, type 1 is an int, 2 a float and 3 a text.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(db,
                         "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) "
                         "WITHOUT ROWID;"
                         "INSERT INTO prefs VALUES('Money', 1, 1234), ('BladeLengthVal', 2, 1.5), "
                         "('CapacityFull', 3, 'True')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    // The first run reads the 1234 taken over and writes 1300. The second must find 1300: if the
    // old table were taken over again, 1234 would return. It then writes 1301.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        auto store = open();
        EXPECT_EQ(store->getInt("Money"), run == 0 ? 1234 : 1300);
        EXPECT_EQ(store->getFloat("BladeLengthVal"), 1.5f);
        EXPECT_EQ(store->getString("CapacityFull"), "True");
        EXPECT_EQ(store->entries().size(), 3u);
        store->setInt("Money", 1300 + run);
    }
    EXPECT_EQ(open()->getInt("Money"), 1301);
    EXPECT_EQ(log.count(LogLevel::Error), 0);
}

TEST_F(PrefsStoreTest, DamagedKeyNameLosesThatEntryAloneWithOneErrorNamingIt) {
    const SmallStore original(dir.path());
    std::string bytes = original.bytes;
    // Takes the last occurrence of the name in the file; the assertion guards the write that
    // follows against a name that was not found.
    const std::size_t at = bytes.rfind("Money");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 2] = 'N'; // "MoNey"
    writeBytes(file(), bytes);
    log.clear();

    auto store = open();
    EXPECT_FALSE(store->hasKey("Money"));
    EXPECT_FALSE(store->hasKey("MoNey"));
    // The one absent entry is Money; the others still read as written.
    EXPECT_EQ(original.check(*store), 1);
    EXPECT_EQ(log.count(LogLevel::Error), 1);
    // The error can name just what the file now holds, the damaged spelling.
    EXPECT_TRUE(log.contains("\"MoNey\"", LogLevel::Error));
    EXPECT_TRUE(log.contains(file().string(), LogLevel::Error));
    // The game writes the key again: it reads right from then on.
    store->setInt("Money", 1300);
    store.reset();
    EXPECT_EQ(open()->getInt("Money"), 1300);
}

// Entries whose value cannot be read as their type (an int past 32 bits, an unknown type): one error
// line each, naming the key; the others read.
TEST_F(PrefsStoreTest, AnEntryThatCannotBeReadIsNamedInItsErrorLine) {
    {
        auto store = open();
        store->setInt("LevelNo", 7);
    }
    fs::remove(copyOf(dir.path()));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
        // 1099511627776 is 2 to the power of 40 and does not fit an int; type 9 is not one the
        // store knows. The last column is 0 in both rows, yet the errors checked below name the
        // value and the type as the reason.
        ASSERT_EQ(sqlite3_exec(db,
                               "INSERT INTO entries VALUES('Money', 1, 1099511627776, 0), "
                               "('CapacityVal', 9, 5, 0)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    log.clear();
    auto store = open();
    EXPECT_EQ(store->getInt("LevelNo"), 7);
    EXPECT_FALSE(store->hasKey("Money"));
    EXPECT_FALSE(store->hasKey("CapacityVal"));
    EXPECT_EQ(log.count(LogLevel::Error), 2);
    EXPECT_TRUE(log.contains("\"Money\"", LogLevel::Error));
    EXPECT_TRUE(log.contains("an int past 32 bits", LogLevel::Error));
    EXPECT_TRUE(log.contains("\"CapacityVal\"", LogLevel::Error));
    EXPECT_TRUE(log.contains("type 9 is unknown", LogLevel::Error));
}

TEST_F(PrefsStoreTest, FolderInPlaceOfACompanionFileIsNamedInTheError) {
    for (const char* suffix : {"-shm", "-wal"}) {
        SCOPED_TRACE(suffix);
        TempDir trial;
        const fs::path companion = (trial.path() / PrefsStore::FileName).string() + suffix;
        {
            auto store = PrefsStore::open(trial.path());
            // Closing the store at the end of this scope removes its companion files, so the name
            // is free for the folder created next.
            store->setInt("Money", 5);
        }
        fs::create_directory(companion);
        log.clear();
        auto store = PrefsStore::open(trial.path());
        EXPECT_EQ(log.count(LogLevel::Error), 1);
        // SQLite needs both companion files in WAL mode, so a folder under either name stops it;
        // the message has to name that path and not just the database. Writes and reads still work
        // in the session afterwards.
        EXPECT_TRUE(log.contains(companion.string() + " is a folder", LogLevel::Error));
        store->setInt("Money", 6);
        EXPECT_EQ(store->getInt("Money"), 6);
    }
}

class PrefsCurrentTest : public ::testing::Test {
protected:
    // The current store is shared by the whole process. TearDown also runs after a failed
    // assertion, so the next test does not start with a pointer to a store that is gone.
    void TearDown() override { lv::Prefs::setCurrent(nullptr); }
    LogCapture log;
};

TEST_F(PrefsCurrentTest, WithoutAStoreReadsGiveDefaultsAndWritesAreDroppedWithOneWarning) {
    lv::Prefs::setCurrent(nullptr);
    lv::Prefs::setInt("Money", 1);
    lv::Prefs::setFloat("BladeSpeedVal", 2.0f);
    lv::Prefs::setString("CapacityFull", "True");
    lv::Prefs::deleteAll();
    // Three setters and deleteAll were dropped, yet there is one warning for the four; the reads
    // that follow add none.
    EXPECT_EQ(log.count(LogLevel::Warning), 1);
    EXPECT_EQ(lv::Prefs::getInt("Money", 7), 7);
    EXPECT_EQ(lv::Prefs::getFloat("BladeSpeedVal", 4.0f), 4.0f);
    EXPECT_EQ(lv::Prefs::getString("CapacityFull", "no"), "no");
    EXPECT_FALSE(lv::Prefs::hasKey("CapacityFull"));

    auto store = PrefsStore::inMemory();
    lv::Prefs::setCurrent(store.get());
    EXPECT_EQ(lv::Prefs::current(), store.get());
    lv::Prefs::setInt("Money", 3);
    lv::Prefs::setFloat("BladeSpeedVal", 5.0f);
    lv::Prefs::setString("CapacityFull", "True");
    // Written through lv::Prefs and read from the store itself, which shows that both work on the
    // same entries.
    EXPECT_EQ(store->getInt("Money"), 3);
    EXPECT_EQ(lv::Prefs::getFloat("BladeSpeedVal"), 5.0f);
    EXPECT_EQ(lv::Prefs::getString("CapacityFull"), "True");
    lv::Prefs::deleteAll();
    EXPECT_FALSE(store->hasKey("Money"));
    EXPECT_EQ(log.count(LogLevel::Warning), 1);
}

class DataDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Copies the values into strings, because a later setenv may invalidate what getenv
        // returned. A variable that is not set gets no entry.
        for (const char* name : {"XDG_DATA_HOME", "HOME"})
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
    }
    void TearDown() override {
        // Unset first: if it did not exist before the test, saved_ has no entry that would replace
        // the test's value.
        unsetenv("XDG_DATA_HOME");
        for (const auto& [name, value] : saved_)
            setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(DataDirectoryTest, FollowsXdgDataHomeThenHome) {
    struct Case {
        const char* xdg; // null: unset
        const char* expected;
    };
    // The XDG rules treat an empty XDG_DATA_HOME as unset and ignore a relative path, so the last
    // three cases fall back to .local/share under HOME.
    const Case cases[] = {
        {"/data/xdg", "/data/xdg/Lawnvale"},
        {nullptr, "/home/player/.local/share/Lawnvale"},
        {"", "/home/player/.local/share/Lawnvale"},
        {"relative/xdg", "/home/player/.local/share/Lawnvale"},
    };
    setenv("HOME", "/home/player", 1);
    for (const Case& c : cases) {
        if (c.xdg)
            setenv("XDG_DATA_HOME", c.xdg, 1);
        else
            unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(lv::defaultDataDirectory("Lawnvale"), fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
    }
}

} // namespace
