// Preferences: a small typed key-value store that outlives the app.
//
// An entry holds a 32-bit int, a 32-bit float or a text, and its type is part of the entry: a read
// with another type gives the caller's default, as does a read of an absent key. Keys are created by
// their first write and removed only by deleteAll. Values are kept as given, without range checks.
//
// Reads are served from a copy in memory loaded at open. Every write updates that copy and the file
// before it returns: one UPSERT into SQLite in WAL mode with synchronous=NORMAL, so the commit reaches
// the OS without an fsync of its own.
// - A write that has returned survives the process being killed (SIGKILL, a crash): it sits in the
//   kernel's file cache.
// - Every 200 writes a thread of the store folds the WAL back into the file and syncs both, so the
//   WAL stays under about 2 MB; sync() does the same at once and empties the WAL, and the engine calls
//   it when the app goes to the background. A power cut or an OS crash may lose the writes made since
//   the last of these, but leaves the file consistent.
//
// Each entry is stored with a checksum of its key, type and value. An entry whose checksum does not
// match reads as absent, with one error line, and the others read as usual. A file whose structure is
// damaged is moved aside and the entries that still read right go on in a new file; only when none
// can be read does the store start from defaults.
//
// Nothing here throws or crashes on bad files. A folder that cannot be written gives a store in
// memory for the run; a write that fails later keeps the value in memory and saves everything again
// once the file can be written. Each of these is one error line in the log, tagged "Prefs: ", with
// the file and the cause. All calls are made from one thread.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lv {

class PrefsStore {
public:
    static constexpr const char* FileName = "prefs.sqlite3";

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
    // Folds every write into the file and syncs it to the disk; empty on success, else why not.
    std::string sync();

    bool persistent() const;                   // false for a store in memory
    const std::filesystem::path& file() const; // empty for a store in memory

    using Value = std::variant<int, float, std::string>;

private:
    using Values = std::map<std::string, Value, std::less<>>;
    struct Database;

    PrefsStore();
    const Value* find(std::string_view key) const;
    void put(std::string_view key, Value value);
    void save(const std::string* key, const Value* value); // null key: every entry was deleted

    Values values_;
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
// Syncs the current store to the disk; a failure is one error line.
void sync();
} // namespace Prefs

// The user's data folder for an app: $XDG_DATA_HOME/<app> when that is absolute, else
// $HOME/.local/share/<app> (the account's home when HOME is unset), else <app> in the working folder.
std::filesystem::path defaultDataDirectory(std::string_view appName);

} // namespace lv
