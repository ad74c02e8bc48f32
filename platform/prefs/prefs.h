// Preferences: a small typed key-value store that outlives the app.
//
// An entry holds a 32-bit int, a 32-bit float or a text, and its type is part of the entry: a read
// with another type gives the caller's default, as does a read of an absent key. Keys are created by
// their first write and removed only by deleteAll. Values are kept as given, without range checks.
//
// Reads are served from a copy in memory loaded at open. Every write updates that copy and the file
// before it returns: one UPSERT into SQLite in WAL mode with synchronous=NORMAL, so the commit reaches
// the OS without an fsync of its own. Between begin() and its commit() (a Prefs::Transaction) the
// writes update memory at once and reach the file together at the commit, all or none of them.
// - A write that has returned survives the process being killed (SIGKILL, a crash): it sits in the
//   kernel's file cache.
// - Once the WAL holds 200 frames (a commit of one entry is one frame), a thread of the store folds
//   it back into the file and syncs both; the next commit starts the WAL again. At the game's pace
//   that is every 200 commits; a writer that outruns the thread (commits back to back) folds the WAL
//   itself at 500 frames, so it stays under about 2 MB. sync() folds and empties it at once, and the
//   engine calls it when the app goes to the background. A power cut or an OS crash may lose the writes made
//   since the last of these, but leaves the file consistent.
//
// Each entry is stored with a checksum of its key, type and value. At each checkpoint (and at close)
// the entries, when they all read right, are also written to the last good copy beside the file
// (<file>.last-good, through a synced temporary file renamed over it). An entry that does not read
// right (a checksum that does not match, a value that does not fit its type) is taken from that copy,
// or reads as absent, with one error line naming its key; the others read as usual. A file whose
// structure is damaged is read past the damage (from both ends, and key by key), moved aside, and the
// entries that read right, with the copy's for those that do not, go on in a new file; only when
// neither holds any does the store start from defaults. A file gone from beside its copy is made
// again from the copy. A WAL whose frames do not all read right is checked against the file before
// SQLite reads it: when the file holds all it wrote, it is moved aside and the file read alone; else
// SQLite reads it up to the damage, a copy of it is kept aside, and the entries the file alone or the
// copy hold beyond what was read come back.
//
// Nothing here throws or crashes on bad files. A file that cannot be opened for writing (a read-only folder,
// a full disk) is read as it is and the run plays with what it holds; what it cannot give (a WAL that SQLite
// cannot read without writing beside it, a file it cannot read, no file) the copy gives, and once the file
// can be written only what the run changed goes over what the file holds. A folder that cannot be written and
// holds neither the store nor its copy gives a store in memory for the run; a write that fails keeps the
// value in memory and saves everything again once the file can be written. A store file that is not a regular
// file (a FIFO, a folder) is never opened. Each of these is one error line in the log, tagged "Prefs: ", with
// the file and the cause. All calls are made from one thread.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace lv {

class PrefsStore {
public:
    static constexpr const char* FileName = "prefs.sqlite3";
    static constexpr const char* CopySuffix = ".last-good"; // the last good copy: FileName + CopySuffix

    // Opens or creates dataDir/FileName, creating the folder.
    static std::unique_ptr<PrefsStore> open(const std::filesystem::path& dataDir);
    // A store that lives only as long as the object.
    static std::unique_ptr<PrefsStore> inMemory();

    ~PrefsStore();
    PrefsStore(const PrefsStore&) = delete;
    PrefsStore& operator=(const PrefsStore&) = delete;

    int getInt(std::string_view key, int defaultValue = 0) const;
    float getFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string getString(std::string_view key, std::string_view defaultValue = "") const;
    bool hasKey(std::string_view key) const;
    // The entry with its type, or nothing for an absent key.
    std::optional<std::variant<int, float, std::string>> value(std::string_view key) const;
    // Every entry with its typed value, in key order.
    std::map<std::string, std::variant<int, float, std::string>, std::less<>> entries() const;

    void setInt(std::string_view key, int value);
    void setFloat(std::string_view key, float value);
    void setString(std::string_view key, std::string_view value);
    void deleteAll();
    // The writes until the matching commit() reach the file in one commit; calls nest.
    void begin();
    void commit();
    // Folds every write into the file and syncs it to the disk; empty on success, else why not.
    std::string sync();

    bool persistent() const;                   // false for a store in memory
    const std::filesystem::path& file() const; // empty for a store in memory

    using Value = std::variant<int, float, std::string>;

    // For tests: called before each write to a file of any store, with its path, from the thread
    // that writes; false fails the write as a full disk does. An empty hook removes it.
    using WriteHook = std::function<bool(const char* file)>;
    static void setWriteHook(WriteHook hook);

private:
    using Values = std::map<std::string, Value, std::less<>>;
    struct Database;

    PrefsStore();
    const Value* find(std::string_view key) const;
    void put(std::string_view key, Value value);
    // null key: every entry was deleted; pending: the writes of a transaction
    void save(const std::string* key, const Value* value, bool pending = false);

    Values values_;
    int depth_ = 0; // transactions begun and not committed
    std::set<std::string, std::less<>> pendingKeys_;
    bool pendingErase_ = false;
    std::unique_ptr<Database> db_;
    std::filesystem::path file_;
};

// The store the game talks to, set by the host. Without one, reads give the defaults and writes are
// dropped with one warning.
namespace Prefs {
using Value = std::variant<int, float, std::string>;

void setCurrent(PrefsStore* store);
PrefsStore* current();

int getInt(std::string_view key, int defaultValue = 0);
float getFloat(std::string_view key, float defaultValue = 0.0f);
std::string getString(std::string_view key, std::string_view defaultValue = "");
bool hasKey(std::string_view key);
std::optional<Value> value(std::string_view key);

void setInt(std::string_view key, int value);
void setFloat(std::string_view key, float value);
void setString(std::string_view key, std::string_view value);
void deleteAll();

// The writes of one game action, made while it lives, reach the current store's file in one commit.
class Transaction {
public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    PrefsStore* store_;
};

// Syncs the current store to the disk; a failure is one error line.
void sync();
} // namespace Prefs

// The user's data folder for an app: $XDG_DATA_HOME/<app> when that is absolute, else
// $HOME/.local/share/<app> (the account's home when HOME is unset), else <app> in the working folder.
std::filesystem::path defaultDataDirectory(std::string_view appName);

} // namespace lv
