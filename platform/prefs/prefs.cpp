#include "platform/prefs/prefs.h"

#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include "platform/core/log.h"

namespace lv {

namespace fs = std::filesystem;

namespace {

// The entry's type is stored beside its value: 1 int, 2 float, 3 text (the variant's index + 1).
const char* const SchemaSql = "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, "
                              "type INTEGER NOT NULL, value) WITHOUT ROWID";
const char* const LoadSql = "SELECT key, type, value FROM prefs";
const char* const PutSql = "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                           "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value";
const char* const EraseSql = "DELETE FROM prefs";

// Long enough to wait out another process's write, short enough not to stall a frame.
const int BusyTimeoutMs = 50;
// Writes between two checkpoints. A checkpoint syncs the disk (milliseconds), so it runs on a thread
// of its own with its own connection; the game's writes only append to the WAL.
const int WritesPerCheckpoint = 200;

const std::string MemoryOnly = "; changes are kept in memory for this run only";

bool unreadableCode(int rc) {
    rc &= 0xff;
    return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
}

// Steps every row of sql through onRow; returns SQLITE_OK or the error.
template <class OnRow> int eachRow(sqlite3* db, const char* sql, OnRow&& onRow) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        onRow(stmt);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string columnText(sqlite3_stmt* stmt, int column) {
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, sqlite3_column_bytes(stmt, column)) : std::string();
}

// Steps a cached statement that returns no rows.
int run(sqlite3_stmt* stmt) {
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Renames file and any -wal, -shm or -journal beside it to <file>.corrupt-<unix time>[-n].
bool moveAside(const fs::path& file, fs::path& aside, std::string& error) {
    const char* const companions[] = {"-wal", "-shm", "-journal"};
    const std::string base = file.string() + ".corrupt-" + std::to_string(std::time(nullptr));
    std::error_code ec;
    aside = base;
    for (int n = 1; fs::exists(aside, ec) || fs::exists(aside.string() + "-wal", ec); ++n)
        aside = base + "-" + std::to_string(n);
    fs::rename(file, aside, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    for (const char* suffix : companions) {
        const fs::path from = file.string() + suffix;
        if (!fs::exists(from, ec)) continue;
        fs::rename(from, aside.string() + suffix, ec);
        if (ec) {
            error = from.string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}

} // namespace

struct PrefsStore::Database {
    struct Failure {
        std::string reason;
        bool unreadable = false; // the file is damaged or not a store: move it aside
    };

    fs::path file;
    sqlite3* db = nullptr;
    sqlite3_stmt* putStmt = nullptr;
    sqlite3_stmt* eraseStmt = nullptr;
    bool failing = false; // the last write failed: the file lags behind memory
    bool wal = false;

    // The checkpointer: folds the WAL back into the file when asked, off the game's thread.
    std::thread checkpointer;
    std::mutex checkpointMutex;
    std::condition_variable checkpointWake;
    bool checkpointWanted = false;
    bool checkpointerStop = false;
    int writesSinceCheckpoint = 0;
    std::string lastError;

    explicit Database(fs::path path) : file(std::move(path)) {}
    ~Database() { close(); }

    // Opens and checks the file; loads its entries into values when given.
    bool open(Values* values, Failure& failure) {
        auto fail = [&](int rc, bool unreadable) {
            failure.reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            failure.unreadable = unreadable || unreadableCode(rc);
            close();
            return false;
        };
        int rc = sqlite3_open_v2(file.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) return fail(rc, false);
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, BusyTimeoutMs);
        // A damaged file is closed without a checkpoint, so it is kept aside byte for byte.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

        // Checked before anything writes: sqlite3_open_v2 accepts any file.
        std::string check;
        int rows = 0;
        rc = eachRow(db, "PRAGMA quick_check", [&](sqlite3_stmt* stmt) {
            if (rows++ == 0) check = columnText(stmt, 0);
        });
        if (rc != SQLITE_OK) return fail(rc, false);
        if (check != "ok") {
            failure.reason = "integrity check: " + check;
            failure.unreadable = true;
            close();
            return false;
        }

        std::string mode;
        rc = eachRow(db, "PRAGMA journal_mode=WAL", [&](sqlite3_stmt* stmt) { mode = columnText(stmt, 0); });
        if (rc != SQLITE_OK) return fail(rc, false);
        // Without WAL (a file system without shared memory) only a full sync keeps the file whole.
        wal = mode == "wal";
        const char* sync = wal ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL";
        if ((rc = sqlite3_exec(db, sync, nullptr, nullptr, nullptr)) != SQLITE_OK) return fail(rc, false);
        if (wal &&
            (rc = sqlite3_exec(db, "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr)) != SQLITE_OK)
            return fail(rc, false);
        if ((rc = sqlite3_exec(db, SchemaSql, nullptr, nullptr, nullptr)) != SQLITE_OK)
            return fail(rc, false);

        // SQLITE_ERROR from here on means a prefs table of another shape: not ours to read.
        if (values) {
            int ignored = 0;
            rc = eachRow(db, LoadSql, [&](sqlite3_stmt* stmt) {
                if (auto value = readValue(stmt))
                    values->insert_or_assign(columnText(stmt, 0), std::move(*value));
                else
                    ++ignored;
            });
            if (rc != SQLITE_OK) return fail(rc, (rc & 0xff) == SQLITE_ERROR);
            if (ignored > 0)
                Log::warning("Preferences at " + file.string() + ": ignored " + std::to_string(ignored) +
                             " entries of unknown type");
        }
        const unsigned persistent = SQLITE_PREPARE_PERSISTENT;
        rc = sqlite3_prepare_v3(db, PutSql, -1, persistent, &putStmt, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_prepare_v3(db, EraseSql, -1, persistent, &eraseStmt, nullptr);
        if (rc != SQLITE_OK) return fail(rc, (rc & 0xff) == SQLITE_ERROR);

        // A healthy store folds its WAL back into the file when it closes.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        if (wal) startCheckpointer();
        return true;
    }

    void startCheckpointer() {
        checkpointerStop = false;
        checkpointWanted = false;
        writesSinceCheckpoint = 0;
        checkpointer = std::thread([this, path = file.string()] {
            std::unique_lock lock(checkpointMutex);
            for (;;) {
                checkpointWake.wait(lock, [this] { return checkpointWanted || checkpointerStop; });
                if (checkpointerStop) return;
                checkpointWanted = false;
                lock.unlock();
                // Opened for each checkpoint and never created: a file moved away stays away.
                sqlite3* own = nullptr;
                if (sqlite3_open_v2(path.c_str(), &own, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                    nullptr) == SQLITE_OK) {
                    sqlite3_busy_timeout(own, 1000);
                    sqlite3_db_config(own, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
                    sqlite3_wal_checkpoint_v2(own, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
                }
                sqlite3_close(own);
                lock.lock();
            }
        });
    }

    void stopCheckpointer() {
        if (!checkpointer.joinable()) return;
        {
            std::lock_guard lock(checkpointMutex);
            checkpointerStop = true;
        }
        checkpointWake.notify_one();
        checkpointer.join();
    }

    void wrote() {
        if (!checkpointer.joinable() || ++writesSinceCheckpoint < WritesPerCheckpoint) return;
        writesSinceCheckpoint = 0;
        {
            std::lock_guard lock(checkpointMutex);
            checkpointWanted = true;
        }
        checkpointWake.notify_one();
    }

    void close() {
        stopCheckpointer();
        sqlite3_finalize(putStmt);
        sqlite3_finalize(eraseStmt);
        sqlite3_close(db);
        putStmt = eraseStmt = nullptr;
        db = nullptr;
    }

    static std::optional<Value> readValue(sqlite3_stmt* stmt) {
        const int type = sqlite3_column_type(stmt, 2);
        switch (sqlite3_column_int(stmt, 1)) {
        case 1: {
            const sqlite3_int64 i = sqlite3_column_int64(stmt, 2);
            if (type != SQLITE_INTEGER || i < std::numeric_limits<int>::min() ||
                i > std::numeric_limits<int>::max())
                return std::nullopt;
            return Value(static_cast<int>(i));
        }
        case 2:
            // SQLite keeps a NaN as NULL.
            if (type == SQLITE_NULL) return Value(std::numeric_limits<float>::quiet_NaN());
            if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return std::nullopt;
            return Value(static_cast<float>(sqlite3_column_double(stmt, 2)));
        case 3:
            if (type != SQLITE_TEXT && type != SQLITE_BLOB) return std::nullopt;
            return Value(columnText(stmt, 2));
        }
        return std::nullopt;
    }

    // True when the file at our path is gone or is another file.
    bool moved() const {
        int moved = 0;
        sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved);
        return moved != 0;
    }

    bool check(int rc) {
        if (rc == SQLITE_OK) return true;
        lastError = sqlite3_errmsg(db);
        return false;
    }

    bool put(const std::string& key, const Value& value) {
        sqlite3_bind_text(putStmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_int(putStmt, 2, static_cast<int>(value.index()) + 1);
        if (const int* i = std::get_if<int>(&value)) {
            sqlite3_bind_int(putStmt, 3, *i);
        } else if (const float* f = std::get_if<float>(&value)) {
            sqlite3_bind_double(putStmt, 3, static_cast<double>(*f));
        } else {
            const std::string& text = std::get<std::string>(value);
            sqlite3_bind_text(putStmt, 3, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        }
        return written(run(putStmt));
    }

    bool erase() { return written(run(eraseStmt)); }

    bool written(int rc) {
        if (!check(rc)) return false;
        wrote();
        return true;
    }

    // Makes the file hold exactly values, in one transaction.
    bool rewrite(const Values& values) {
        if (!check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr))) return false;
        bool ok = erase();
        for (auto it = values.begin(); ok && it != values.end(); ++it)
            ok = put(it->first, it->second);
        if (ok) ok = check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
        if (!ok) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return ok;
    }

    // One error line per spell of failures.
    void fail(const std::string& reason) {
        if (failing) return;
        failing = true;
        Log::error("Could not save preferences to " + file.string() + " (" + reason +
                   "); keeping changes in memory and saving them once the file can be written");
    }
};

PrefsStore::PrefsStore() = default;
PrefsStore::~PrefsStore() = default;

std::unique_ptr<PrefsStore> PrefsStore::inMemory() {
    return std::unique_ptr<PrefsStore>(new PrefsStore());
}

std::unique_ptr<PrefsStore> PrefsStore::open(const fs::path& dataDir) {
    std::unique_ptr<PrefsStore> store(new PrefsStore());
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (!ec && !fs::is_directory(dataDir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
        Log::error("Preferences folder " + dataDir.string() + " cannot be created (" + ec.message() + ")" +
                   MemoryOnly);
        return store;
    }

    const fs::path file = dataDir / FileName;
    auto db = std::make_unique<Database>(file);
    Database::Failure failure;
    if (!db->open(&store->values_, failure)) {
        store->values_.clear();
        if (!failure.unreadable) {
            Log::error("Preferences at " + file.string() + " cannot be opened (" + failure.reason + ")" +
                       MemoryOnly);
            return store;
        }
        fs::path aside;
        std::string moveError;
        if (!moveAside(file, aside, moveError)) {
            Log::error("Preferences at " + file.string() + " are unreadable (" + failure.reason +
                       ") and cannot be moved aside (" + moveError + ")" + MemoryOnly);
            return store;
        }
        Database::Failure fresh;
        if (!db->open(&store->values_, fresh)) {
            store->values_.clear();
            Log::error("Preferences at " + file.string() + " were unreadable (" + failure.reason +
                       "); kept them as " + aside.string() + ", but a new store cannot be made (" +
                       fresh.reason + ")" + MemoryOnly);
            return store;
        }
        Log::error("Preferences at " + file.string() + " were unreadable (" + failure.reason +
                   "); kept them as " + aside.string() + " and started from defaults");
    }
    store->db_ = std::move(db);
    store->file_ = file;
    return store;
}

const PrefsStore::Value* PrefsStore::find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

int PrefsStore::getInt(std::string_view key, int defaultValue) const {
    const Value* value = find(key);
    const int* i = value ? std::get_if<int>(value) : nullptr;
    return i ? *i : defaultValue;
}

float PrefsStore::getFloat(std::string_view key, float defaultValue) const {
    const Value* value = find(key);
    const float* f = value ? std::get_if<float>(value) : nullptr;
    return f ? *f : defaultValue;
}

std::string PrefsStore::getString(std::string_view key, std::string_view defaultValue) const {
    const Value* value = find(key);
    const std::string* text = value ? std::get_if<std::string>(value) : nullptr;
    return text ? *text : std::string(defaultValue);
}

bool PrefsStore::hasKey(std::string_view key) const {
    return find(key) != nullptr;
}

std::optional<PrefsStore::Value> PrefsStore::value(std::string_view key) const {
    const Value* value = find(key);
    return value ? std::optional<Value>(*value) : std::nullopt;
}

std::map<std::string, std::variant<int, float, std::string>, std::less<>> PrefsStore::entries() const {
    return values_;
}

void PrefsStore::setInt(std::string_view key, int value) {
    put(key, Value(value));
}
void PrefsStore::setFloat(std::string_view key, float value) {
    put(key, Value(value));
}
void PrefsStore::setString(std::string_view key, std::string_view value) {
    put(key, Value(std::string(value)));
}

void PrefsStore::deleteAll() {
    values_.clear();
    save(nullptr, nullptr);
}

bool PrefsStore::persistent() const {
    return db_ != nullptr;
}
const fs::path& PrefsStore::file() const {
    return file_;
}

void PrefsStore::put(std::string_view key, Value value) {
    auto it = values_.find(key);
    if (it == values_.end())
        it = values_.emplace(std::string(key), std::move(value)).first;
    else
        it->second = std::move(value);
    save(&it->first, &it->second);
}

void PrefsStore::save(const std::string* key, const Value* value) {
    if (!db_) return;
    Database& d = *db_;
    bool vanished = false;
    if (d.db && d.moved()) {
        d.close();
        vanished = true;
    }
    if (!d.db) {
        std::error_code ec;
        fs::create_directories(file_.parent_path(), ec);
        Database::Failure failure;
        if (!d.open(nullptr, failure)) {
            d.fail(vanished ? "the file vanished and cannot be made again: " + failure.reason
                            : failure.reason);
            return;
        }
    }
    const bool saved = (d.failing || vanished) ? d.rewrite(values_) : key ? d.put(*key, *value) : d.erase();
    if (!saved) {
        d.fail(d.lastError);
    } else if (d.failing) {
        d.failing = false;
        Log::info("Preferences at " + file_.string() + " are saved again");
    } else if (vanished) {
        Log::error("Preferences at " + file_.string() +
                   " vanished while the app ran; wrote every entry again from memory");
    }
}

namespace Prefs {
namespace {
PrefsStore* currentStore = nullptr;
bool warnedNoStore = false;

PrefsStore* writeTarget(std::string_view key) {
    if (!currentStore && !warnedNoStore) {
        warnedNoStore = true;
        Log::warning("No preferences store is set: dropped the write of '" + std::string(key) +
                     "' and any that follow until one is");
    }
    return currentStore;
}
} // namespace

void setCurrent(PrefsStore* store) {
    currentStore = store;
    warnedNoStore = false;
}
PrefsStore* current() {
    return currentStore;
}

int getInt(std::string_view key, int defaultValue) {
    return currentStore ? currentStore->getInt(key, defaultValue) : defaultValue;
}
float getFloat(std::string_view key, float defaultValue) {
    return currentStore ? currentStore->getFloat(key, defaultValue) : defaultValue;
}
std::string getString(std::string_view key, std::string_view defaultValue) {
    return currentStore ? currentStore->getString(key, defaultValue) : std::string(defaultValue);
}
bool hasKey(std::string_view key) {
    return currentStore && currentStore->hasKey(key);
}
std::optional<std::variant<int, float, std::string>> value(std::string_view key) {
    return currentStore ? currentStore->value(key) : std::nullopt;
}

void setInt(std::string_view key, int value) {
    if (PrefsStore* store = writeTarget(key)) store->setInt(key, value);
}
void setFloat(std::string_view key, float value) {
    if (PrefsStore* store = writeTarget(key)) store->setFloat(key, value);
}
void setString(std::string_view key, std::string_view value) {
    if (PrefsStore* store = writeTarget(key)) store->setString(key, value);
}
void deleteAll() {
    if (PrefsStore* store = writeTarget("(all keys)")) store->deleteAll();
}
} // namespace Prefs

fs::path defaultDataDirectory(std::string_view appName) {
    // A relative XDG_DATA_HOME is to be ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return fs::path(xdg) / appName;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : nullptr;
    }
    if (!home || !*home) return fs::path(appName);
    return fs::path(home) / ".local" / "share" / appName;
}

} // namespace lv
