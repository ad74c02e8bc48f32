#include "platform/prefs/prefs.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "platform/core/compat.h"
#include "platform/core/log.h"

namespace lv {

namespace fs = std::filesystem;

namespace {

// The entry's type is stored beside its value: 1 int, 2 float, 3 text (the variant's index + 1), and
// a checksum of key, type and value, so that damage inside a record is seen and only that entry lost.
const char* const SchemaSql = "CREATE TABLE IF NOT EXISTS entries(key TEXT PRIMARY KEY NOT NULL, "
                              "type INTEGER NOT NULL, value, sum INTEGER NOT NULL) WITHOUT ROWID";
const char* const LoadSql = "SELECT key, type, value, sum FROM entries";
const char* const PutSql = "INSERT INTO entries(key, type, value, sum) VALUES(?1, ?2, ?3, ?4) "
                           "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value, "
                           "sum = excluded.sum";
const char* const EraseSql = "DELETE FROM entries";
// The table of stores made before entries had checksums; taken over once, then dropped.
const char* const OldTableSql = "SELECT key, type, value FROM prefs";

// Long enough to wait out another process's write, short enough not to stall a frame.
const int BusyTimeoutMs = 50;
// The WAL gets one frame (a page and its header, about 4 KB) a write. From CheckpointFrames on, the
// checkpointer thread folds it back into the file and syncs both; the next write then starts the WAL
// from its beginning. If writes come faster than that, the writer checkpoints itself at MaxWalFrames.
const int CheckpointFrames = 200;
const int MaxWalFrames = 500;
// A WAL that grew larger is cut back to this size when it starts again.
const sqlite3_int64 WalSizeLimit = 1 << 20;

const std::string Tag = "Prefs: ";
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

// A key as a log line can show it.
std::string quotedKey(std::string_view key) {
    return "\"" + Log::excerpt(key) + "\"";
}

// FNV-1a over the entry's key, type and value bytes; a NaN counts as one value.
sqlite3_int64 checksum(std::string_view key, const PrefsStore::Value& value) {
    std::uint64_t hash = 14695981039346656037ull;
    auto mix = [&](const void* data, std::size_t size) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            hash ^= bytes[i];
            hash *= 1099511628211ull;
        }
    };
    const std::uint64_t keySize = key.size();
    mix(&keySize, sizeof keySize);
    mix(key.data(), key.size());
    const unsigned char type = static_cast<unsigned char>(value.index() + 1);
    mix(&type, 1);
    if (const int* i = std::get_if<int>(&value)) {
        mix(i, sizeof *i);
    } else if (const float* f = std::get_if<float>(&value)) {
        const std::uint32_t bits = *f != *f ? 0x7fc00000u : lv::bitCast<std::uint32_t>(*f);
        mix(&bits, sizeof bits);
    } else {
        const std::string& text = std::get<std::string>(value);
        mix(text.data(), text.size());
    }
    return lv::bitCast<sqlite3_int64>(hash);
}

// <file>.corrupt-<unix time>[-n], a name that neither it nor its -wal is taken by.
fs::path freeAsidePath(const fs::path& file) {
    const std::string base = fmt::format("{}.corrupt-{}", file.string(), std::time(nullptr));
    std::error_code ec;
    fs::path aside = base;
    for (int n = 1; fs::exists(aside, ec) || fs::exists(aside.string() + "-wal", ec); ++n)
        aside = fmt::format("{}-{}", base, n);
    return aside;
}

// Renames file and any -wal, -shm or -journal beside it to a free aside path.
bool moveAside(const fs::path& file, fs::path& aside, std::string& error) {
    const char* const companions[] = {"-wal", "-shm", "-journal"};
    std::error_code ec;
    aside = freeAsidePath(file);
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

// A file beside the store's (or in its place) that is not a regular file: SQLite cannot use it and
// says only "readonly database" or "unable to open". Empty when there is none.
std::string blockedCompanion(const fs::path& file) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const fs::path path = file.string() + suffix;
        const fs::file_status status = fs::symlink_status(path, ec);
        if (fs::exists(status) && !fs::is_regular_file(status))
            return path.string() + " is " + (fs::is_directory(status) ? "a folder" : "not a regular file") +
                   " where the store keeps a file";
    }
    return "";
}

// Why SQLite could not use file: a file in the way, else SQLite's message and the system's error.
std::string failureReason(const fs::path& file, sqlite3* db, int rc) {
    if (std::string blocked = blockedCompanion(file); !blocked.empty()) return blocked;
    std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (const int error = db ? sqlite3_system_errno(db) : 0; error != 0)
        reason += " (" + std::string(std::strerror(error)) + ")";
    return reason;
}

// ---------------------------------------------------------------- the file layer
// SQLite's own files, with two checks in front: a file in the store's place that is not a regular
// file is refused before SQLite opens it (a FIFO would block a read-only open), and each write may
// be watched or failed by a test's hook.

std::mutex writeHookMutex;
std::atomic<bool> writeHookSet{false};
PrefsStore::WriteHook writeHook;

struct ShimFile {
    sqlite3_file base;
    sqlite3_file* real; // SQLite's file, right behind this one
    const char* path;   // SQLite keeps the name alive while the file is open
};

sqlite3_file* real(sqlite3_file* file) {
    return reinterpret_cast<ShimFile*>(file)->real;
}

bool writeAllowed(sqlite3_file* file) {
    if (!writeHookSet.load(std::memory_order_acquire)) return true;
    std::lock_guard lock(writeHookMutex);
    return !writeHook || writeHook(reinterpret_cast<ShimFile*>(file)->path);
}

int shimClose(sqlite3_file* f) {
    return real(f)->pMethods->xClose(real(f));
}
int shimRead(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
    return real(f)->pMethods->xRead(real(f), data, amount, offset);
}
int shimWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    if (!writeAllowed(f)) return SQLITE_FULL;
    return real(f)->pMethods->xWrite(real(f), data, amount, offset);
}
int shimTruncate(sqlite3_file* f, sqlite3_int64 size) {
    return real(f)->pMethods->xTruncate(real(f), size);
}
int shimSync(sqlite3_file* f, int flags) {
    return real(f)->pMethods->xSync(real(f), flags);
}
int shimFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return real(f)->pMethods->xFileSize(real(f), size);
}
int shimLock(sqlite3_file* f, int level) {
    return real(f)->pMethods->xLock(real(f), level);
}
int shimUnlock(sqlite3_file* f, int level) {
    return real(f)->pMethods->xUnlock(real(f), level);
}
int shimCheckReservedLock(sqlite3_file* f, int* out) {
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int shimFileControl(sqlite3_file* f, int op, void* arg) {
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int shimSectorSize(sqlite3_file* f) {
    return real(f)->pMethods->xSectorSize(real(f));
}
int shimDeviceCharacteristics(sqlite3_file* f) {
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int shimShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int shimShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void shimShmBarrier(sqlite3_file* f) {
    real(f)->pMethods->xShmBarrier(real(f));
}
int shimShmUnmap(sqlite3_file* f, int deleteFlag) {
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}
int shimFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return real(f)->pMethods->xFetch(real(f), offset, amount, out);
}
int shimUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
    return real(f)->pMethods->xUnfetch(real(f), offset, page);
}

const sqlite3_io_methods ShimMethods = {
    3,
    shimClose,
    shimRead,
    shimWrite,
    shimTruncate,
    shimSync,
    shimFileSize,
    shimLock,
    shimUnlock,
    shimCheckReservedLock,
    shimFileControl,
    shimSectorSize,
    shimDeviceCharacteristics,
    shimShmMap,
    shimShmLock,
    shimShmBarrier,
    shimShmUnmap,
    shimFetch,
    shimUnfetch,
};

// Checked with stat, not open: opening and closing another descriptor of a store file would drop
// SQLite's locks on it.
int shimOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    sqlite3_vfs* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
    ShimFile* shim = reinterpret_cast<ShimFile*>(file);
    shim->base.pMethods = nullptr;
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    shim->path = name ? name : "";
    struct stat st {};
    if (name && ::stat(name, &st) == 0 && !S_ISREG(st.st_mode)) return SQLITE_CANTOPEN;
    const int rc = base->xOpen(base, name, shim->real, flags, outFlags);
    if (shim->real->pMethods) shim->base.pMethods = &ShimMethods;
    return rc;
}

// The VFS the store opens its files with.
const char* storeVfs() {
    static const char* const name = [] {
        static sqlite3_vfs shim{};
        sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
        shim = *base;
        shim.zName = "lawnvale-prefs";
        shim.pAppData = base;
        shim.pNext = nullptr;
        shim.szOsFile = static_cast<int>(sizeof(ShimFile)) + base->szOsFile;
        shim.xOpen = shimOpen;
        sqlite3_vfs_register(&shim, 0);
        return shim.zName;
    }();
    return name;
}

int openFile(const fs::path& path, sqlite3** db, int flags) {
    return sqlite3_open_v2(path.c_str(), db, flags | SQLITE_OPEN_NOMUTEX, storeVfs());
}

} // namespace

struct PrefsStore::Database {
    struct Failure {
        std::string reason;
        bool unreadable = false; // the file is damaged or not a store: move it aside
    };
    // What an open read from a file whose structure is damaged.
    struct Salvage {
        bool damaged = false; // the structure is damaged: the good entries go to a new file
        std::string reason;
    };

    fs::path file;
    sqlite3* db = nullptr;
    sqlite3_stmt* putStmt = nullptr;
    sqlite3_stmt* eraseStmt = nullptr;
    bool failing = false; // the last write failed: the file lags behind memory
    // The run plays without part of what the file holds (a WAL SQLite could not read, a file it could
    // not read at all): once the file can be written, only what the run changed (unsavedKeys; all
    // after an erase) is written over it.
    bool partlyRead = false;
    bool unsavedErase = false;
    std::set<std::string, std::less<>> unsavedKeys;
    bool wal = false;
    int walFrames = 0; // frames in the WAL after the last commit

    // The checkpointer: folds the WAL back into the file when asked, off the game's thread.
    std::thread checkpointer;
    std::mutex checkpointMutex;
    std::condition_variable checkpointWake;
    std::condition_variable checkpointDone;
    bool checkpointWanted = false;
    bool checkpointRunning = false;
    bool checkpointerStop = false;
    std::optional<std::string> checkpointResult; // the thread's last checkpoint, for the writer
    bool checkpointFailing = false;
    std::string lastError;
    std::map<std::string, std::string, std::less<>> damaged; // entries the last load could not take, and why
    std::vector<std::string> probe; // keys a load of a damaged file looks up one by one

    // The last good copy: the digest of the entries it holds (0: none written in this run), and
    // whether writing it failed the last time (one warning per spell).
    std::atomic<std::uint64_t> copied{0};
    std::atomic<bool> copyFailing{false};

    explicit Database(fs::path path) : file(std::move(path)) {}

    fs::path copyFile() const { return file.string() + PrefsStore::CopySuffix; }
    fs::path walFile() const { return file.string() + "-wal"; }

    // What the WAL holds, read as SQLite's recovery reads it: the frames of the generation its header
    // names (salts), each checksum running on from the one before. SQLite stops at the first frame
    // that does not read right and reads the pages before it over the file's, which a checkpoint may
    // have brought further (folded). Frames of that generation that read right after it: the WAL was
    // damaged rather than cut short.
    struct WalCheck {
        bool damaged = false;
        bool folded = false;      // the file holds the last version of every page the WAL holds whole
        std::size_t badFrame = 0; // the first frame that does not read right, from 1
        std::size_t frames = 0;
    };

    WalCheck checkWal() const {
        WalCheck result;
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(walFile(), ec);
        // Past about 8 MB the WAL was not written by this store's checkpoints; SQLite reads it as it is.
        if (ec || size < 32 || size > (8u << 20)) return result;
        const std::string wal = readAll(walFile());
        if (wal.size() != size) return result;
        auto word = [&](std::size_t at) {
            const auto* b = reinterpret_cast<const unsigned char*>(wal.data() + at);
            return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
        };
        const std::uint32_t magic = word(0);
        if (magic != 0x377f0682u && magic != 0x377f0683u) return result;
        const bool bigEndian = (magic & 1) != 0;
        // Words of the checksum are read in the byte order the magic number names.
        auto sum = [&](std::size_t at, std::size_t count, std::uint32_t& s0, std::uint32_t& s1) {
            for (std::size_t i = at; i < at + count; i += 8) {
                std::uint32_t x0 = word(i), x1 = word(i + 4);
                if (!bigEndian) {
                    x0 = byteSwap(x0);
                    x1 = byteSwap(x1);
                }
                s0 += x0 + s1;
                s1 += x1 + s0;
            }
        };
        const std::uint32_t pageSize = word(8);
        if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return result;
        std::uint32_t s0 = 0, s1 = 0;
        sum(0, 24, s0, s1);
        if (s0 != word(24) || s1 != word(28)) return result; // SQLite ignores the whole WAL
        const std::uint32_t salt1 = word(16), salt2 = word(20);

        // The last version of each page that reads right, up to the last commit that reads right.
        std::map<std::uint32_t, std::size_t> last, committed;
        std::set<std::uint32_t> badPages;
        const std::size_t frameSize = 24 + std::size_t(pageSize);
        for (std::size_t at = 32, n = 1; at + frameSize <= wal.size(); at += frameSize, ++n) {
            std::uint32_t c0 = s0, c1 = s1;
            sum(at, 8, c0, c1);
            sum(at + 24, pageSize, c0, c1);
            const bool current = word(at + 8) == salt1 && word(at + 12) == salt2;
            const bool right = current && c0 == word(at + 16) && c1 == word(at + 20) && word(at) != 0;
            // A frame of an older generation ends the WAL, unless one of this generation follows.
            if (!current && result.badFrame == 0) {
                bool more = false;
                for (std::size_t next = at + frameSize; !more && next + frameSize <= wal.size();
                     next += frameSize)
                    more = word(next + 8) == salt1 && word(next + 12) == salt2;
                if (!more) break;
            }
            if (!right) {
                if (result.badFrame == 0) result.badFrame = n;
                if (current) badPages.insert(word(at));
            } else {
                if (result.badFrame != 0) result.damaged = true;
                last[word(at)] = at + 24;
                badPages.erase(word(at));
                if (word(at + 4) != 0) committed = last;
            }
            // The chain runs on from the checksum the frame carries, so that the frames after a
            // damaged one are still checked.
            s0 = word(at + 16);
            s1 = word(at + 20);
            result.frames = n;
        }
        if (result.badFrame == 0) return result;
        const std::string main = readAll(file);
        std::size_t compared = 0;
        bool same = true;
        for (const auto& [page, at] : committed) {
            if (badPages.contains(page)) continue; // its last version is the damaged one
            const std::size_t offset = std::size_t(page - 1) * pageSize;
            ++compared;
            same = same && main.size() >= offset + pageSize &&
                   main.compare(offset, pageSize, wal, at, pageSize) == 0;
        }
        result.folded = same && compared > 0;
        return result;
    }

    static std::uint32_t byteSwap(std::uint32_t x) {
        return (x >> 24) | ((x >> 8) & 0xff00u) | ((x << 8) & 0xff0000u) | (x << 24);
    }

    static std::string readAll(const fs::path& path) {
        std::string bytes;
        std::FILE* in = std::fopen(path.c_str(), "rb");
        if (!in) return bytes;
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            bytes.append(buffer, n);
        std::fclose(in);
        return bytes;
    }

    // Reads a store file without writing anything beside it: first as SQLite reads any file (the WAL
    // included), else as a file nobody changes (partlyRead says when that left a WAL unread). Without
    // withWal the file alone is read. Empty on success.
    std::string openReadOnly(Values& values, bool withWal = true) {
        std::string reason;
        int rc = withWal ? openFile(file, &db, SQLITE_OPEN_READONLY) : SQLITE_CANTOPEN;
        if (rc == SQLITE_OK) rc = eachRow(db, "PRAGMA quick_check", [](sqlite3_stmt*) {});
        if (rc != SQLITE_OK) {
            if (withWal) reason = failureReason(file, db, rc);
            sqlite3_close(db);
            db = nullptr;
            std::error_code ec;
            const fs::path wal = walFile();
            if (withWal && fs::exists(wal, ec) && fs::file_size(wal, ec) > 0) partlyRead = true;
            rc = openFile(uri(file) + "?immutable=1", &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
        }
        if (rc == SQLITE_OK) rc = load(values);
        if (rc != SQLITE_OK && values.empty()) reason = failureReason(file, db, rc);
        sqlite3_close(db);
        db = nullptr;
        return rc == SQLITE_OK || !values.empty() ? "" : reason;
    }

    static std::string uri(const fs::path& path) {
        std::string out = "file:";
        for (const unsigned char c : fs::absolute(path).string()) {
            if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
                out += static_cast<char>(c);
            } else {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                out += hex;
            }
        }
        return out;
    }

    // The entries of the last good copy that read right; none when there is no copy.
    Values readCopy() {
        Values values;
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(copyFile(), ec);
        if (!fs::exists(status)) return values;
        if (!fs::is_regular_file(fs::status(copyFile(), ec))) {
            Log::error(Tag + copyFile().string() +
                       " is not a regular file; the store goes on without a last good copy until the next "
                       "checkpoint writes one in its place");
            return values;
        }
        sqlite3* copy = nullptr;
        if (openFile(copyFile(), &copy, SQLITE_OPEN_READONLY) == SQLITE_OK) {
            Database reader(copyFile());
            reader.db = copy;
            reader.load(values);
            reader.db = nullptr;
        }
        sqlite3_close(copy);
        return values;
    }

    // After a checkpoint: writes the entries of connection to the last good copy when they all read
    // right and differ from the copy's, through a temporary file that is synced and renamed over it.
    void keepCopy(sqlite3* connection) {
        Database reader(file);
        reader.db = connection;
        Values values;
        const int rc = reader.load(values);
        reader.db = nullptr;
        if (rc != SQLITE_OK || !reader.damaged.empty()) return; // the copy before stays the last good one
        std::uint64_t digest = 14695981039346656037ull;
        for (const auto& [key, value] : values)
            digest = (digest ^ lv::bitCast<std::uint64_t>(checksum(key, value))) * 1099511628211ull;
        if (digest == 0) digest = 1;
        if (digest == copied.load()) return;
        const std::string error = writeCopy(values);
        if (error.empty()) {
            copied = digest;
            if (copyFailing.exchange(false))
                Log::info(Tag + "the last good copy " + copyFile().string() + " is written again");
        } else if (!copyFailing.exchange(true)) {
            Log::warning(Tag + "could not write the last good copy " + copyFile().string() + " (" + error +
                         "); the copy before stays");
        }
    }

    std::string writeCopy(const Values& values) {
        const fs::path copy = copyFile();
        const fs::path temp = copy.string() + ".tmp";
        std::error_code ec;
        fs::remove(temp, ec);
        sqlite3* out = nullptr;
        int rc = openFile(temp, &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // No journal: the file is new and only renamed into place once whole and synced.
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(out, "PRAGMA journal_mode=OFF; PRAGMA synchronous=FULL; BEGIN", nullptr,
                              nullptr, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_exec(out, SchemaSql, nullptr, nullptr, nullptr);
        sqlite3_stmt* put = nullptr;
        if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(out, PutSql, -1, &put, nullptr);
        for (auto it = values.begin(); rc == SQLITE_OK && it != values.end(); ++it) {
            bind(put, it->first, it->second);
            rc = run(put);
        }
        sqlite3_finalize(put);
        if (rc == SQLITE_OK) rc = sqlite3_exec(out, "COMMIT", nullptr, nullptr, nullptr);
        std::string error = rc == SQLITE_OK ? "" : failureReason(temp, out, rc);
        sqlite3_close(out);
        if (error.empty()) {
            fs::rename(temp, copy, ec);
            if (ec) error = ec.message();
        }
        if (!error.empty()) {
            fs::remove(temp, ec);
            return error;
        }
        if (const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return "";
    }

    // Drops the copy (after an erase, so that what was erased does not come back from it).
    void dropCopy() {
        waitCheckpointer();
        std::error_code ec;
        fs::remove(copyFile(), ec);
        copied = 0;
    }

    void waitCheckpointer() {
        std::unique_lock lock(checkpointMutex);
        checkpointWanted = false;
        checkpointDone.wait(lock, [this] { return !checkpointRunning; });
    }
    ~Database() { close(); }

    // Opens and checks the file; loads its entries into values when given. A file whose structure is
    // damaged is read as far as it can be: salvage says so, and the caller moves it aside.
    bool open(Values* values, Failure& failure, Salvage* salvage = nullptr) {
        auto fail = [&](int rc, bool unreadable) {
            failure.reason = failureReason(file, db, rc);
            failure.unreadable = unreadable || unreadableCode(rc);
            close();
            return false;
        };
        if (std::string blocked = blockedCompanion(file); !blocked.empty()) {
            failure.reason = blocked;
            return false;
        }
        int rc = openFile(file, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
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
        std::string damage;
        if (rc != SQLITE_OK) {
            if (!unreadableCode(rc)) return fail(rc, false);
            damage = failureReason(file, db, rc);
        } else if (check != "ok") {
            damage = "integrity check: " + check;
        }
        if (damage.empty()) damage = truncation();
        if (!damage.empty()) {
            if (!salvage || !values) {
                failure.reason = damage;
                failure.unreadable = true;
                close();
                return false;
            }
            // Read what can be read, straight from the file; the caller moves it aside.
            salvage->damaged = true;
            salvage->reason = damage;
            load(*values, probe);
            failure.reason = damage;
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
        if (wal) {
            // The writes count the WAL's frames themselves (this also turns SQLite's own checkpoints off).
            sqlite3_wal_hook(db, &Database::onCommit, this);
            limitWalSize(db);
        }
        if ((rc = sqlite3_exec(db, SchemaSql, nullptr, nullptr, nullptr)) != SQLITE_OK)
            return fail(rc, false);
        if ((rc = takeOverOldTable()) != SQLITE_OK) return fail(rc, (rc & 0xff) == SQLITE_ERROR);

        // SQLITE_ERROR from here on means a table of another shape: not ours to read.
        if (values) {
            rc = load(*values);
            if (rc != SQLITE_OK) return fail(rc, (rc & 0xff) == SQLITE_ERROR);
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

    static void limitWalSize(sqlite3* db) {
        const std::string sql = fmt::format("PRAGMA journal_size_limit={}", WalSizeLimit);
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }

    static int onCommit(void* self, sqlite3*, const char*, int frames) {
        static_cast<Database*>(self)->walFrames = frames;
        return SQLITE_OK;
    }

    // A file that is not a whole number of pages has lost its tail.
    std::string truncation() {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(file, ec);
        sqlite3_int64 pageSize = 0;
        eachRow(db, "PRAGMA page_size",
                [&](sqlite3_stmt* stmt) { pageSize = sqlite3_column_int64(stmt, 0); });
        if (ec || pageSize <= 0 || size % static_cast<std::uintmax_t>(pageSize) == 0) return "";
        return fmt::format("the file is cut short: {} bytes, not a whole number of {}-byte pages", size,
                           pageSize);
    }

    // One row of LoadSql into values, or into damaged with why it cannot be taken.
    void take(sqlite3_stmt* stmt, Values& values) {
        std::string key = columnText(stmt, 0);
        if (values.contains(key) || damaged.contains(key)) return;
        std::string why;
        std::optional<Value> value = readValue(stmt, why);
        if (value && (sqlite3_column_type(stmt, 3) != SQLITE_INTEGER ||
                      sqlite3_column_int64(stmt, 3) != checksum(key, *value))) {
            value.reset();
            why = "is damaged (its checksum does not match)";
        }
        if (value)
            values.emplace(std::move(key), std::move(*value));
        else
            damaged.emplace(std::move(key), std::move(why));
    }

    // Reads every entry that reads right into values; the others go to damaged. A scan stopped by a
    // damaged page is taken up again from the other end, and each key of probe is looked up on its
    // own, so the entries past the damage are read too. Returns the first scan's result.
    int load(Values& values, const std::vector<std::string>& probe = {}) {
        damaged.clear();
        auto onRow = [&](sqlite3_stmt* stmt) { take(stmt, values); };
        const int rc = eachRow(db, LoadSql, onRow);
        if (rc == SQLITE_OK) return rc;
        eachRow(db, (std::string(LoadSql) + " ORDER BY key DESC").c_str(), onRow);
        sqlite3_stmt* one = nullptr;
        if (sqlite3_prepare_v2(db, (std::string(LoadSql) + " WHERE key = ?1").c_str(), -1, &one, nullptr) ==
            SQLITE_OK) {
            for (const std::string& key : probe) {
                if (values.contains(key) || damaged.contains(key)) continue;
                sqlite3_bind_text(one, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
                if (sqlite3_step(one) == SQLITE_ROW) take(one, values);
                sqlite3_reset(one);
            }
        }
        sqlite3_finalize(one);
        return rc;
    }

    // Moves the entries of a store made before checksums into the new table, in one transaction.
    int takeOverOldTable() {
        bool old = false;
        int rc = eachRow(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'prefs'",
                         [&](sqlite3_stmt*) { old = true; });
        if (rc != SQLITE_OK || !old) return rc;
        if ((rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr)) != SQLITE_OK) return rc;
        sqlite3_stmt* put = nullptr;
        rc = sqlite3_prepare_v2(db, PutSql, -1, &put, nullptr);
        if (rc == SQLITE_OK)
            rc = eachRow(db, OldTableSql, [&](sqlite3_stmt* stmt) {
                // Bound without a copy: key and value outlive the step.
                const std::string key = columnText(stmt, 0);
                std::string why;
                if (std::optional<Value> value = readValue(stmt, why)) {
                    bind(put, key, *value);
                    run(put);
                }
            });
        sqlite3_finalize(put);
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, "DROP TABLE prefs", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return rc;
    }

    void startCheckpointer() {
        checkpointerStop = false;
        checkpointWanted = false;
        checkpointRunning = false;
        walFrames = 0;
        checkpointer = std::thread([this, path = file.string()] {
            std::unique_lock lock(checkpointMutex);
            for (;;) {
                checkpointWake.wait(lock, [this] { return checkpointWanted || checkpointerStop; });
                if (checkpointerStop) return;
                checkpointWanted = false;
                checkpointRunning = true;
                lock.unlock();
                // Opened for each checkpoint and never created: a file moved away stays away.
                std::string error;
                sqlite3* own = nullptr;
                if (openFile(path, &own, SQLITE_OPEN_READWRITE) == SQLITE_OK) {
                    sqlite3_busy_timeout(own, 1000);
                    sqlite3_db_config(own, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
                    error = checkpoint(own, SQLITE_CHECKPOINT_PASSIVE, false);
                    if (error.empty()) keepCopy(own);
                } else {
                    error = own ? sqlite3_errmsg(own) : "out of memory";
                }
                sqlite3_close(own);
                lock.lock();
                checkpointRunning = false;
                if (!checkpointResult || checkpointResult->empty()) checkpointResult = error;
                checkpointDone.notify_all();
            }
        });
    }

    // Folds the WAL into the file and syncs both; empty on success, else why not. A connection that
    // has not read the file yet has no WAL open: it reads first, or the checkpoint does nothing.
    static std::string checkpoint(sqlite3* connection, int mode, bool wholeLog) {
        int rc = eachRow(connection, "PRAGMA schema_version", [](sqlite3_stmt*) {});
        int logFrames = -1;
        int doneFrames = -1;
        if (rc == SQLITE_OK)
            rc = sqlite3_wal_checkpoint_v2(connection, "main", mode, &logFrames, &doneFrames);
        // A passive checkpoint that meets another one or a writer's lock is simply tried again later.
        if ((rc & 0xff) == SQLITE_BUSY && mode == SQLITE_CHECKPOINT_PASSIVE) return "";
        if (rc != SQLITE_OK) {
            const char* name = sqlite3_db_filename(connection, "main");
            return failureReason(name ? fs::path(name) : fs::path(), connection, rc);
        }
        if (logFrames < 0) return "the file is not in WAL mode";
        if (wholeLog && doneFrames < logFrames)
            return fmt::format("only {} of {} WAL frames reached the file", doneFrames, logFrames);
        return "";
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

    // After each write: asks the thread for a checkpoint from CheckpointFrames on, and checkpoints
    // here at MaxWalFrames, when writes outran it.
    void wrote() {
#ifdef __EMSCRIPTEN__
        // The page copies the data folder into the browser's storage after each commit.
        EM_ASM({
            if (Module.lvStored) Module.lvStored();
        });
#endif
        if (!checkpointer.joinable()) return;
        std::unique_lock lock(checkpointMutex);
        if (checkpointResult) {
            checked(*checkpointResult);
            checkpointResult.reset();
        }
        if (walFrames < CheckpointFrames) return;
        if (walFrames < MaxWalFrames) {
            if (!checkpointRunning && !checkpointWanted) {
                checkpointWanted = true;
                checkpointWake.notify_one();
            }
            return;
        }
        checkpointDone.wait(lock, [this] { return !checkpointRunning && !checkpointWanted; });
        lock.unlock();
        checked(checkpoint(db, SQLITE_CHECKPOINT_PASSIVE, false));
    }

    // Logs a checkpoint's failure once per spell of failures; true when it worked.
    bool checked(const std::string& error) {
        if (error.empty()) {
            checkpointFailing = false;
            return true;
        }
        if (!checkpointFailing)
            Log::error(Tag + "the checkpoint of " + file.string() + " failed (" + error +
                       "); writes reach the file but are not synced to the disk until one succeeds");
        checkpointFailing = true;
        return false;
    }

    // Folds the whole WAL into the file, syncs it and empties the WAL; empty on success, else why not.
    std::string sync() {
        if (!db) return "the file is not open";
        if (!wal) return ""; // every commit is synced already
        waitCheckpointer();
        std::string error = checkpoint(db, SQLITE_CHECKPOINT_TRUNCATE, true);
        if (error.empty()) {
            walFrames = 0;
            keepCopy(db);
        }
        return error;
    }

    void close() {
        stopCheckpointer();
        sqlite3_finalize(putStmt);
        sqlite3_finalize(eraseStmt);
        sqlite3_close(db);
        putStmt = eraseStmt = nullptr;
        db = nullptr;
    }

    static std::optional<Value> readValue(sqlite3_stmt* stmt, std::string& why) {
        const int type = sqlite3_column_type(stmt, 2);
        const int stored = sqlite3_column_int(stmt, 1);
        switch (stored) {
        case 1: {
            const sqlite3_int64 i = sqlite3_column_int64(stmt, 2);
            if (type != SQLITE_INTEGER) break;
            if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) {
                why = fmt::format("cannot be read (it holds {}, an int past 32 bits)", i);
                return std::nullopt;
            }
            return Value(static_cast<int>(i));
        }
        case 2:
            // SQLite keeps a NaN as NULL.
            if (type == SQLITE_NULL) return Value(std::numeric_limits<float>::quiet_NaN());
            if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) break;
            return Value(static_cast<float>(sqlite3_column_double(stmt, 2)));
        case 3:
            if (type != SQLITE_TEXT && type != SQLITE_BLOB) break;
            return Value(columnText(stmt, 2));
        default:
            why = fmt::format("cannot be read (its type {} is unknown)", stored);
            return std::nullopt;
        }
        why = "cannot be read (its value does not fit its type)";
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
        lastError = failureReason(file, db, rc);
        return false;
    }

    static void bind(sqlite3_stmt* stmt, const std::string& key, const Value& value) {
        sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_int(stmt, 2, static_cast<int>(value.index()) + 1);
        if (const int* i = std::get_if<int>(&value)) {
            sqlite3_bind_int(stmt, 3, *i);
        } else if (const float* f = std::get_if<float>(&value)) {
            sqlite3_bind_double(stmt, 3, static_cast<double>(*f));
        } else {
            const std::string& text = std::get<std::string>(value);
            sqlite3_bind_text(stmt, 3, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        }
        sqlite3_bind_int64(stmt, 4, checksum(key, value));
    }

    bool put(const std::string& key, const Value& value) {
        bind(putStmt, key, value);
        return written(run(putStmt));
    }

    bool erase() {
        return written(run(eraseStmt));
    }

    bool written(int rc) {
        if (!check(rc)) return false;
        if (sqlite3_get_autocommit(db)) wrote();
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
        if (ok) wrote();
        return ok;
    }

    // Writes the entries of keys (as values holds them now) in one transaction.
    bool apply(const Values& values, const std::set<std::string, std::less<>>& keys) {
        if (!check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr))) return false;
        bool ok = true;
        for (auto it = keys.begin(); ok && it != keys.end(); ++it)
            if (auto found = values.find(*it); found != values.end()) ok = put(found->first, found->second);
        if (ok) ok = check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
        if (!ok) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (ok) wrote();
        return ok;
    }

    // One error line per spell of failures.
    void fail(const std::string& reason) {
        if (failing) return;
        failing = true;
        Log::error(Tag + "could not save to " + file.string() + " (" + reason +
                   "); keeping changes in memory and saving them once the file can be written");
    }
};

PrefsStore::PrefsStore() = default;

// Closing is a checkpoint too: the WAL is folded in and the last good copy brought up to date.
PrefsStore::~PrefsStore() {
    depth_ = std::min(depth_, 1);
    commit();
    if (!db_ || !db_->db || db_->failing) return;
    if (const std::string error = db_->sync(); !error.empty())
        Log::error(Tag + "could not sync " + file_.string() + " to the disk at close (" + error + ")");
}

void PrefsStore::setWriteHook(WriteHook hook) {
    std::lock_guard lock(writeHookMutex);
    writeHook = std::move(hook);
    writeHookSet.store(static_cast<bool>(writeHook), std::memory_order_release);
}

std::unique_ptr<PrefsStore> PrefsStore::inMemory() {
    return std::unique_ptr<PrefsStore>(new PrefsStore());
}

namespace {

// What became of the entries a load could not take: one error line each, naming the key, then one
// for the entries missing from the file that the last good copy gave.
void reportDamage(const fs::path& file, const std::map<std::string, std::string, std::less<>>& damaged,
                  const std::set<std::string, std::less<>>& fromCopy, int missingFromCopy) {
    for (const auto& [key, why] : damaged)
        Log::error(Tag + "the entry " + quotedKey(key) + " in " + file.string() + " " + why + "; " +
                   (fromCopy.contains(key) ? "took its value from the last good copy"
                                           : "it reads as absent until the game writes it again"));
    if (missingFromCopy > 0)
        Log::error(fmt::format("{}took {} entries missing from {} from the last good copy {}{}", Tag,
                               missingFromCopy, file.string(), file.string(), PrefsStore::CopySuffix));
}

} // namespace

std::unique_ptr<PrefsStore> PrefsStore::open(const fs::path& dataDir) {
    std::unique_ptr<PrefsStore> store(new PrefsStore());
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (!ec && !fs::is_directory(dataDir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec && !fs::is_directory(dataDir)) {
        Log::error(Tag + "the folder " + dataDir.string() + " cannot be created (" + ec.message() + ")" +
                   MemoryOnly);
        return store;
    }

    const fs::path file = dataDir / FileName;
    auto db = std::make_unique<Database>(file);
    const Values copy = db->readCopy();
    for (const auto& entry : copy)
        db->probe.push_back(entry.first);
    Database::Failure failure;
    Database::Salvage salvage;
    // Fills in from the copy what the file lost; the keys it gave.
    std::set<std::string, std::less<>> fromCopy;
    int missingFromCopy = 0;
    auto fillFromCopy = [&](Values& values) {
        for (const auto& [key, value] : copy) {
            if (values.contains(key)) continue;
            values.emplace(key, value);
            fromCopy.insert(key);
            if (!db->damaged.contains(key)) ++missingFromCopy;
        }
    };
    // Seen before SQLite opens the file: a file gone from beside its copy, and a WAL that SQLite
    // would read short of what the file holds.
    const bool fileMissing = !fs::exists(fs::symlink_status(file, ec));
    const Database::WalCheck walCheck = fileMissing ? Database::WalCheck{} : db->checkWal();
    const bool walFolded = walCheck.badFrame != 0 && walCheck.folded;
    const bool walDamaged = walCheck.badFrame != 0 && (walCheck.folded || walCheck.damaged);
    // A damaged WAL is kept beside the file; one the file holds all of is moved there, so that SQLite
    // reads the file alone.
    bool walMoved = false;
    std::string walNote;
    if (walDamaged) {
        const fs::path wal = db->walFile();
        const fs::path aside = freeAsidePath(file).string() + "-wal";
        if (walFolded) {
            fs::rename(wal, aside, ec);
            walMoved = !ec;
            if (walMoved) fs::remove(file.string() + "-shm", ec);
        } else {
            fs::copy_file(wal, aside, ec);
        }
        walNote = ec ? fmt::format("could not keep it aside ({})", ec.message())
                     : fmt::format("kept it as {}", aside.string());
        ec.clear();
    }
    if (!db->open(&store->values_, failure, &salvage)) {
        // Entries that read right from a damaged file: they go to a new file.
        Values kept = salvage.damaged ? std::move(store->values_) : Values();
        store->values_.clear();
        if (!failure.unreadable) {
            // A file that cannot be written (a read-only folder, a full disk): play with what it holds,
            // and what the copy holds of what the file cannot give (a WAL SQLite cannot read, a file it
            // cannot read, no file).
            Values held;
            const bool noFile = !fs::exists(file, ec);
            const std::string readError = noFile ? "there is no file" : db->openReadOnly(held, !walFolded);
            const bool walUnread = db->partlyRead;
            if (!noFile && !readError.empty()) db->partlyRead = true;
            std::size_t tookFromCopy = 0;
            if (noFile || db->partlyRead || walDamaged) {
                for (const auto& [key, value] : copy)
                    if (held.emplace(key, value).second) {
                        ++tookFromCopy;
                        db->unsavedKeys.insert(key);
                    }
            }
            if (held.empty() && (!readError.empty() || noFile)) {
                Log::error(fmt::format("{}the store at {} cannot be opened ({}){}", Tag, file.string(),
                                       failure.reason, MemoryOnly));
                return store;
            }
            reportDamage(file, db->damaged, {}, 0);
            store->values_ = std::move(held);
            db->failing = true;
            const std::string fromCopyText = tookFromCopy == 0
                                                 ? ""
                                                 : fmt::format(" and {} from the last good copy {}",
                                                               tookFromCopy, db->copyFile().string());
            if (noFile)
                Log::error(fmt::format("{}the store at {} cannot be opened for writing ({}) and is missing; "
                                       "playing with the {} entries of the last good copy {}, read-only, "
                                       "and saving once it can be written",
                                       Tag, file.string(), failure.reason, tookFromCopy,
                                       db->copyFile().string()));
            else if (walUnread)
                Log::error(fmt::format("{}the store at {} cannot be opened for writing ({}) and its WAL {} "
                                       "cannot be read; playing with the {} entries the file holds without "
                                       "it{}, read-only, and saving what changes once it can be written",
                                       Tag, file.string(), failure.reason, db->walFile().string(),
                                       store->values_.size() - tookFromCopy, fromCopyText));
            else
                Log::error(fmt::format("{}the store at {} cannot be opened for writing ({}); playing with "
                                       "the {} entries it holds{}, read-only, and saving once it can be "
                                       "written",
                                       Tag, file.string(), failure.reason,
                                       store->values_.size() - tookFromCopy, fromCopyText));
            store->db_ = std::move(db);
            store->file_ = file;
            return store;
        }
        const std::size_t readRight = kept.size();
        fillFromCopy(kept);
        const std::string what = kept.empty() ? "were unreadable (" : "were damaged (";
        std::string keptText = readRight == 0 && kept.empty()
                                   ? "started from defaults"
                                   : fmt::format("kept the {} entries that read right", readRight);
        if (!fromCopy.empty())
            keptText += fmt::format(" and took {} from the last good copy {}", fromCopy.size(),
                                    db->copyFile().string());
        for (const auto& [key, why] : db->damaged)
            Log::error(Tag + "the entry " + quotedKey(key) + " in " + file.string() + " " + why +
                       (fromCopy.contains(key) ? "; took its value from the last good copy" : ""));
        fs::path aside;
        std::string moveError;
        if (!moveAside(file, aside, moveError)) {
            store->values_ = std::move(kept);
            Log::error(Tag + "the preferences at " + file.string() + " " + what + failure.reason +
                       ") and cannot be moved aside (" + moveError + "); " + keptText + MemoryOnly);
            return store;
        }
        Database::Failure fresh;
        if (!db->open(&store->values_, fresh)) {
            store->values_ = std::move(kept);
            Log::error(Tag + "the preferences at " + file.string() + " " + what + failure.reason +
                       "); kept the file as " + aside.string() + " and " + keptText +
                       ", but a new store cannot be made (" + fresh.reason + ")" + MemoryOnly);
            return store;
        }
        if (!kept.empty()) {
            store->values_ = std::move(kept);
            if (!db->rewrite(store->values_)) db->fail(db->lastError);
        }
        Log::error(Tag + "the preferences at " + file.string() + " " + what + failure.reason +
                   "); kept the file as " + aside.string() + " and " + keptText);
    } else if (fileMissing && store->values_.empty() && !copy.empty()) {
        // The file is gone and its copy is not: the copy's entries go on in a new file.
        store->values_ = copy;
        if (!db->rewrite(store->values_)) db->fail(db->lastError);
        Log::error(
            fmt::format("{}the store {} is missing; restored its {} entries from the last good copy {}", Tag,
                        file.string(), copy.size(), db->copyFile().string()));
    } else if (walDamaged && !walMoved) {
        // SQLite read the WAL as far as the damage: what the file alone and the copy hold beyond that
        // comes back.
        Values alone;
        Database(file).openReadOnly(alone, false);
        std::set<std::string, std::less<>> filled;
        for (const Values* from : {static_cast<const Values*>(&alone), &copy})
            for (const auto& [key, value] : *from)
                if (store->values_.emplace(key, value).second) filled.insert(key);
        reportDamage(file, db->damaged, filled, 0);
        if (!filled.empty() && !db->rewrite(store->values_)) db->fail(db->lastError);
        Log::error(fmt::format("{}the WAL {} is damaged from frame {} of {} on; read the writes before it, "
                               "took {} entries the file or the last good copy held beyond them, and {}",
                               Tag, db->walFile().string(), walCheck.badFrame, walCheck.frames, filled.size(),
                               walNote));
    } else if (!db->damaged.empty()) {
        // Entries that do not read right, in a file that does: the copy gives what it holds of them.
        fillFromCopy(store->values_);
        reportDamage(file, db->damaged, fromCopy, missingFromCopy);
        if (!fromCopy.empty() && !db->rewrite(store->values_)) db->fail(db->lastError);
    }
    if (walMoved)
        Log::error(fmt::format("{}the WAL {} does not read right from frame {} of {} on, and the file holds "
                               "all it wrote; read the file alone and {}",
                               Tag, db->walFile().string(), walCheck.badFrame, walCheck.frames, walNote));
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
    if (db_) {
        db_->dropCopy();
        db_->unsavedErase = db_->partlyRead;
    }
    if (depth_ > 0) {
        pendingErase_ = true;
        pendingKeys_.clear();
        return;
    }
    save(nullptr, nullptr);
}

void PrefsStore::begin() {
    ++depth_;
}

void PrefsStore::commit() {
    if (depth_ == 0 || --depth_ > 0) return;
    if (pendingErase_ || !pendingKeys_.empty()) save(nullptr, nullptr, true);
    pendingErase_ = false;
    pendingKeys_.clear();
}

std::string PrefsStore::sync() {
    return db_ && db_->db ? db_->sync() : std::string();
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
    if (db_ && db_->partlyRead) db_->unsavedKeys.insert(it->first);
    if (depth_ > 0)
        pendingKeys_.insert(it->first);
    else
        save(&it->first, &it->second);
}

void PrefsStore::save(const std::string* key, const Value* value, bool pending) {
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
    bool saved = false;
    if (d.partlyRead && !d.unsavedErase)
        // The WAL the run could not read is in the file now: only what the run changed goes over it.
        saved = d.apply(values_, d.unsavedKeys);
    else if (d.failing || vanished || (pending && pendingErase_))
        saved = d.rewrite(values_);
    else if (pending)
        saved = d.apply(values_, pendingKeys_);
    else
        saved = key ? d.put(*key, *value) : d.erase();
    if (saved && d.partlyRead) {
        d.partlyRead = d.unsavedErase = false;
        d.unsavedKeys.clear();
    }
    if (!saved) {
        d.fail(d.lastError);
    } else if (d.failing) {
        d.failing = false;
        Log::info(Tag + "the preferences at " + file_.string() + " are saved again");
    } else if (vanished) {
        Log::error(Tag + "the preferences at " + file_.string() +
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
        Log::warning(Tag + "no preferences store is set: dropped the write of " + quotedKey(key) +
                     " and any that follow until one is");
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
Transaction::Transaction() : store_(currentStore) {
    if (store_) store_->begin();
}
Transaction::~Transaction() {
    if (store_) store_->commit();
}

void sync() {
    if (!currentStore) return;
    if (const std::string error = currentStore->sync(); !error.empty())
        Log::error(Tag + "could not sync " + currentStore->file().string() + " to the disk (" + error + ")");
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
