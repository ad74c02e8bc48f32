/*
 * Keeps notification channels and notifications in memory, mirrors them to a JSON file in the data
 * folder, and hands each one over once its fire time has passed. Opening resets the state, loads
 * the file and delivers what is already due; advancing later reaps finished helper processes and
 * delivers what the clock has reached. Sending only stores a notification, so delivery waits for
 * the next of those two calls. Each change to the lists is saved at once by rewriting the whole
 * file, and closing writes nothing, so the file still holds what the next open needs. All of it
 * works on one shared state object without a lock.
 */
#include "platform/sdk/notifications/notifications.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/sdk/notifications/channel.h"
#include "platform/sdk/notifications/icons.h"
#include "platform/sdk/sdk.h"
#include "platform/sdk/services.h"

extern char** environ;

namespace lv::sdk::notifications {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* FileName = "notifications.json";
// A file with another number is treated as damaged: parseFile throws and load moves it aside.
// Raising it therefore drops what players have pending unless parseFile learns to read the older
// form too.
constexpr int FileVersion = 1;

struct State {
    Channel channel{"notification", "notification.jsonl", "Notifications"};
    // Empty means nothing goes to the disk: save returns at once and iconFile gives no path.
    std::filesystem::path dir;
    std::vector<NotificationChannel> channels;
    std::vector<Held> held;
    // The id the next notification gets. It must not be held already, because takeId hands it out
    // without looking.
    int nextId = 1;
    std::string appName;         // the name the desktop shows them under, handed down at open
    std::vector<pid_t> children; // desktop notifiers not yet reaped
    bool writeFailed = false;    // one error line until a write works again
};

// Built on the first call and kept until the process ends; close empties its fields but does not
// destroy it. Nothing here locks it, so callers must not use it from two threads at once.
State& state() {
    static State s;
    return s;
}

void note(const char* service, const char* call, Json fields = Json::object()) {
    record(service, call, std::move(fields));
}

// ---------------------------------------------------------------- the file

Json toJson(const NotificationChannel& c) {
    // parseFile asks for every key written here, by the same spelling. A key renamed or added on
    // one side only makes existing files count as damaged.
    return {{"id", c.id},
            {"name", c.name},
            {"description", c.description},
            {"importance", static_cast<int>(c.importance)},
            {"can-show-badge", c.canShowBadge},
            {"enable-lights", c.enableLights},
            {"enable-vibration", c.enableVibration},
            {"vibration-pattern", c.vibrationPattern},
            {"can-bypass-dnd", c.canBypassDnd},
            {"lock-screen-visibility", c.lockScreenVisibility}};
}

// The id, channel and delivered flag sit beside the notification's own fields in one flat object,
// and parseFile splits them again. Keeping "delivered" in the file is what stops a restart from
// showing the same notification twice.
Json toJson(const Held& h) {
    const Notification& n = h.notification;
    return {{"id", h.id},
            {"channel", h.channel},
            {"delivered", h.delivered},
            {"title", n.title},
            {"text", n.text},
            {"small-icon", n.smallIcon},
            {"large-icon", n.largeIcon},
            {"fire-time", n.fireTime},
            {"show-timestamp", n.showTimestamp},
            {"repeat-interval", n.repeatInterval},
            {"group", n.group},
            {"sort-key", n.sortKey},
            {"intent-data", n.intentData},
            {"number", n.number},
            {"auto-cancel", n.shouldAutoCancel}};
}

// Reads a field of the type asked for; throws with its name otherwise.
template <class T> T field(const nlohmann::json& j, const char* name) {
    if (!j.is_object() || !j.contains(name)) throw std::runtime_error(std::string("no \"") + name + "\"");
    const nlohmann::json& v = j.at(name);
    // The bool branch has to come before the integral one, since bool is an integral type in C++
    // and would otherwise be read as a number.
    if constexpr (std::is_same_v<T, bool>) {
        if (!v.is_boolean()) throw std::runtime_error(std::string("\"") + name + "\" is not true or false");
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!v.is_string()) throw std::runtime_error(std::string("\"") + name + "\" is not a text");
    } else if constexpr (std::is_integral_v<T>) {
        // The value is compared as 64 bits before it is narrowed to T. For an int, 5 passes, while
        // -1, 5.0 and 2147483648 are refused.
        if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > INT32_MAX)
            throw std::runtime_error(std::string("\"") + name + "\" is not a whole number from 0");
    } else {
        if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0)
            throw std::runtime_error(std::string("\"") + name + "\" is not a number from 0");
    }
    return v.get<T>();
}

// Fills local lists and moves them into the state only at the end, so a throw halfway leaves the
// state as it was. Missing keys and wrong types all surface as exceptions, which load turns into
// one error line.
void parseFile(const std::string& text, State& s) {
    const nlohmann::json j = nlohmann::json::parse(text); // throws on damage
    if (field<int>(j, "version") != FileVersion) throw std::runtime_error("an unknown version");
    std::vector<NotificationChannel> channels;
    std::vector<Held> held;
    // A stored 0 is raised to 1, the lowest id given out.
    const int nextId = std::max(1, field<int>(j, "next-id"));
    if (!j.at("channels").is_array() || !j.contains("notifications") || !j.at("notifications").is_array())
        throw std::runtime_error("no lists of channels and notifications");
    for (const auto& c : j.at("channels")) {
        NotificationChannel ch;
        ch.id = field<std::string>(c, "id");
        ch.name = field<std::string>(c, "name");
        ch.description = field<std::string>(c, "description");
        // Numbers above 4 are lowered to High, so the cast yields a named value; field has already
        // refused negative ones.
        ch.importance = static_cast<Importance>(std::min(4, field<int>(c, "importance")));
        ch.canShowBadge = field<bool>(c, "can-show-badge");
        ch.enableLights = field<bool>(c, "enable-lights");
        ch.enableVibration = field<bool>(c, "enable-vibration");
        if (!c.at("vibration-pattern").is_array())
            throw std::runtime_error("\"vibration-pattern\" is not a list");
        for (const auto& v : c.at("vibration-pattern")) {
            if (!v.is_number_integer()) throw std::runtime_error("\"vibration-pattern\" holds a non-number");
            ch.vibrationPattern.push_back(v.get<std::int64_t>());
        }
        ch.canBypassDnd = field<bool>(c, "can-bypass-dnd");
        ch.lockScreenVisibility = field<int>(c, "lock-screen-visibility");
        channels.push_back(std::move(ch));
    }
    for (const auto& e : j.at("notifications")) {
        Held h;
        h.id = field<int>(e, "id");
        h.channel = field<std::string>(e, "channel");
        h.delivered = field<bool>(e, "delivered");
        Notification& n = h.notification;
        n.title = field<std::string>(e, "title");
        n.text = field<std::string>(e, "text");
        n.smallIcon = field<std::string>(e, "small-icon");
        n.largeIcon = field<std::string>(e, "large-icon");
        n.fireTime = field<double>(e, "fire-time");
        n.showTimestamp = field<bool>(e, "show-timestamp");
        n.repeatInterval = field<double>(e, "repeat-interval");
        n.group = field<std::string>(e, "group");
        n.sortKey = field<std::string>(e, "sort-key");
        n.intentData = field<std::string>(e, "intent-data");
        n.number = field<int>(e, "number");
        n.shouldAutoCancel = field<bool>(e, "auto-cancel");
        // The counter never stands on a held id (ids wrap, so held ids may lie past it).
        if (h.id == nextId) throw std::runtime_error("an id at \"next-id\"");
        held.push_back(std::move(h));
    }
    s.channels = std::move(channels);
    s.held = std::move(held);
    s.nextId = nextId;
}

// One write may take only part of the data, so the loop goes on from where it stopped: with 100
// bytes and a first write of 60, the second starts at offset 60. An interrupted call is repeated;
// any other error, or a write of nothing, ends it with false.
bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Opens a file of the data folder without blocking (a FIFO would block open() for good), and only
// when it is a regular file: the descriptor, else -1 and why not.
int openRegular(const std::filesystem::path& path, int flags, std::string& failure) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        // ENXIO is what a non-blocking open for writing gives on a FIFO that nobody reads, so its
        // system text would mislead here.
        failure = path.string() +
                  (errno == ENXIO ? " is not a regular file" : ": " + std::string(std::strerror(errno)));
        return -1;
    }
    struct stat st {};
    // A FIFO opened for reading succeeds at once under O_NONBLOCK, so the type has to be checked
    // on the descriptor as well. Asking the descriptor, not the path, makes sure the file checked
    // is the file used.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        failure = path.string() + " is not a regular file";
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Writes the file atomically: a temporary file beside it, synced, then renamed over it.
void save() {
    State& s = state();
    if (s.dir.empty()) return;
    Json j = Json::object();
    j["version"] = FileVersion;
    j["next-id"] = s.nextId;
    j["channels"] = Json::array();
    for (const auto& c : s.channels)
        j["channels"].push_back(toJson(c));
    j["notifications"] = Json::array();
    for (const auto& h : s.held)
        j["notifications"].push_back(toJson(h));
    // Texts come from callers and may hold broken UTF-8. With the default handler dump would throw
    // on it; here the bad bytes become replacement characters and the save goes on.
    const std::string text = j.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    const std::filesystem::path file = s.dir / FileName;
    const std::filesystem::path temp = s.dir / (std::string(FileName) + ".tmp");
    std::string failure;
    int fd = openRegular(temp, O_WRONLY | O_CREAT | O_TRUNC, failure);
    if (fd >= 0) {
        // The data is synced before the rename. Otherwise a power cut could leave the new name on
        // a file whose contents never reached the disk.
        const bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
        // Taken before close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (!ok)
            failure = temp.string() + ": " + std::strerror(error);
        else if (::rename(temp.c_str(), file.c_str()) != 0)
            failure = file.string() + ": " + std::strerror(errno);
        if (ok && failure.empty()) {
            // The rename is an entry in the folder, so the folder is synced too. This is best
            // effort: the new file is already in place, and a failure here is not reported.
            int dirFd = ::open(s.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dirFd >= 0) {
                ::fsync(dirFd);
                ::close(dirFd);
            }
        }
        if (!failure.empty()) ::unlink(temp.c_str());
    }
    // A success clears the flag, so one run of failures gives one error line and a later run gives
    // a new one. The lists in memory are untouched either way.
    if (failure.empty()) {
        s.writeFailed = false;
    } else if (!s.writeFailed) {
        s.writeFailed = true;
        Log::error("Notifications: cannot write " + failure + "; what is pending is kept for this run only");
    }
}

bool isHeld(int id) {
    const std::vector<Held>& held = state().held;
    return std::any_of(held.begin(), held.end(), [id](const Held& h) { return h.id == id; });
}

// Ids run from 1 to the int maximum and then start again at 1; the counter never stands on an id
// that is held, so a new id is never one in use.
int following(int id) {
    // The test comes before the addition because adding 1 to the maximum would overflow a signed
    // int.
    return id >= INT32_MAX ? 1 : id + 1;
}
// Returns the counter and moves it to the next id not held. With the counter at 5 and ids 6 and 7
// held, it returns 5 and leaves 8. The returned id is not held yet, so the caller must add it to
// the list before asking for another.
int takeId() {
    State& s = state();
    const int id = s.nextId;
    do
        s.nextId = following(s.nextId);
    while (isHeld(s.nextId));
    return id;
}

// Moves a damaged file aside, to <file>.corrupt-<device time>[-n].
std::string moveAside(const std::filesystem::path& file) {
    const std::string base =
        fmt::format("{}.corrupt-{}", file.string(), static_cast<std::int64_t>(DeviceClock::now()));
    std::string target = base;
    std::error_code ec;
    // Tries the plain name, then -1, -2 and so on, so that two damaged files from the same second
    // both stay. The bound ends the search at -999.
    for (int n = 1; std::filesystem::exists(target, ec) && n < 1000; ++n)
        target = fmt::format("{}-{}", base, n);
    std::filesystem::rename(file, target, ec);
    return ec ? "" : target;
}

// Expects the state to be empty, as open leaves it, because a missing file returns without
// touching it. Damage never reaches the caller: it ends in an error line and empty lists.
void load(const std::filesystem::path& dir) {
    State& s = state();
    const std::filesystem::path file = dir / FileName;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return;
    std::string why;
    try {
        if (std::filesystem::is_directory(file, ec)) throw std::runtime_error("it is a folder");
        std::string failure;
        const int fd = openRegular(file, O_RDONLY, failure);
        // A file that cannot be opened is reported but not moved aside, since nothing is known
        // about its contents.
        if (fd < 0) {
            Log::error("Notifications: cannot read " + failure + "; started with no notifications");
            return;
        }
        std::string text;
        struct stat st {};
        // The size is checked before reading, so a huge file never fills memory. The limit is 16 *
        // 1048576 = 16777216 bytes, and a file of just that size still passes.
        const bool sized = ::fstat(fd, &st) == 0 && st.st_size <= (16 << 20);
        char buffer[65536];
        ssize_t n = 0;
        // Stops at the end of the file (0) or at a real error (-1). An interrupted read also gives
        // -1 but goes round again, adding nothing. After the loop a negative n therefore means a
        // real error.
        while (sized && ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)))
            if (n > 0) text.append(buffer, static_cast<size_t>(n));
        ::close(fd);
        if (!sized) throw std::runtime_error("it is over 16 MiB");
        if (n < 0) throw std::runtime_error("it cannot be read");
        parseFile(text, s);
        return;
    } catch (const std::exception& e) {
        why = e.what();
    }
    s.channels.clear();
    s.held.clear();
    s.nextId = 1;
    // A folder under the file's name stays where it is; only other things are renamed.
    const std::string aside = std::filesystem::is_directory(file, ec) ? "" : moveAside(file);
    Log::error("Notifications: " + file.string() + " is damaged (" + printableExcerpt(why, 120) + "); " +
               (aside.empty() ? "it could not be moved aside" : "moved it to " + aside) +
               " and started with no notifications");
}

// ---------------------------------------------------------------- delivery

std::string findOnPath(const char* program) {
    // Gives the first executable match in PATH order, or an empty string. Empty entries, which a
    // shell takes as the current folder, are skipped.
    const char* path = std::getenv("PATH");
    if (!path) return "";
    std::stringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// Collects notifiers that have ended, so they don't stay as zombies, without waiting for any that
// still run. waitpid gives 0 for a running child, which is kept; the pid of an ended one, or -1
// when there is nothing to wait for, drops the entry.
void reapChildren() {
    auto& children = state().children;
    std::erase_if(children, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

// The file of a built-in icon in <data>/icons, written there when it is missing or differs; empty
// when the name is not a built-in icon (the name never makes a path) or the file cannot be written.
std::string iconFile(const std::string& name) {
    const std::span<const unsigned char> bytes = icons::file(name);
    const std::filesystem::path dir = state().dir;
    // The name is used in a path only past this line, once it has matched a built-in icon.
    if (bytes.empty() || dir.empty()) return "";
    const std::filesystem::path file = dir / "icons" / (name + ".png");
    std::error_code ec;
    // The size is compared first, so a file of another length is replaced without being read.
    if (std::filesystem::is_regular_file(file, ec) && std::filesystem::file_size(file, ec) == bytes.size()) {
        std::ifstream in(file, std::ios::binary);
        const std::string had((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The cast matters where char is signed: the first byte of a PNG, 0x89, would read as -119
        // and never equal 137.
        if (std::equal(had.begin(), had.end(), bytes.begin(), bytes.end(),
                       [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; }))
            return file.string();
    }
    std::filesystem::create_directories(file.parent_path(), ec);
    const std::filesystem::path temp = file.string() + ".tmp";
    // symlink_status looks at the link itself, so a symbolic link under the temporary name is
    // refused rather than written through.
    const std::filesystem::file_status tempStatus = std::filesystem::symlink_status(temp, ec);
    if (std::filesystem::exists(tempStatus) && !std::filesystem::is_regular_file(tempStatus)) return "";
    {
        // The inner block closes the stream, and so flushes it, before the rename below puts the
        // file in place.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::filesystem::remove(temp, ec);
            return "";
        }
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return "";
    }
    return file.string();
}

// Hands the notification to the desktop's notification service, without a shell: the texts are
// arguments of their own. The large icon goes with it (the small one when there is no large one).
// False when there is no service.
bool showOnDesktop(const Notification& n) {
    if (!optionOn("notifications.desktop") || !std::getenv("DBUS_SESSION_BUS_ADDRESS")) return false;
    const std::string program = findOnPath("notify-send");
    if (program.empty()) return false;
    std::vector<std::string> args = {program};
    if (!state().appName.empty()) args.push_back("--app-name=" + state().appName);
    std::string icon = iconFile(n.largeIcon);
    if (icon.empty()) icon = iconFile(n.smallIcon);
    if (!icon.empty()) args.push_back("--icon=" + icon);
    // Ends the options, so a title such as "-5 lives" is taken as text and not as a switch.
    args.emplace_back("--");
    args.push_back(n.title);
    args.push_back(n.text);
    // These pointers lead into the strings of args, so args must not change or go away before the
    // spawn.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The notifier's output and errors are dropped, so they don't mix with the game's own.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    // Kept for reapChildren, which runs on each advance and close.
    state().children.push_back(pid);
    return true;
}

// Delivers everything due in one pass, in list order. A fire time of 0 is due at once, and one
// equal to now counts as reached.
void deliverDue() {
    State& s = state();
    const double now = DeviceClock::now();
    bool changed = false;
    for (Held& h : s.held) {
        if (h.delivered || h.notification.fireTime > now) continue;
        // Set whether or not the desktop took it, since the log line below is the other way of
        // showing it. Nothing is tried again.
        h.delivered = true;
        changed = true;
        const bool desktop = showOnDesktop(h.notification);
        note("local", "deliver",
             {{"id", h.id}, {"channel", h.channel}, {"title", h.notification.title}, {"desktop", desktop}});
        if (!desktop) Log::info("Notification: " + h.notification.title + ": " + h.notification.text);
    }
    // One save for the whole pass, and none when nothing was due, because each save rewrites and
    // syncs the file.
    if (changed) save();
}

} // namespace

void record(const char* service, const char* call, nlohmann::ordered_json fields) {
    Json j = Json::object();
    // The ordered JSON type keeps keys in the order they were added, so service and call lead each
    // line. A field with one of those names would replace the value but keep its place.
    j["service"] = service;
    j["call"] = call;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        j[it.key()] = it.value();
    state().channel.record(j);
}

// The return after the switch covers a value outside the enum.
const char* statusName(Status status) {
    switch (status) {
    case Status::Unavailable:
        return "Unavailable";
    case Status::Undetermined:
        return "Undetermined";
    case Status::Scheduled:
        return "Scheduled";
    case Status::Delivered:
        return "Delivered";
    }
    return "Undetermined";
}

// Checks the form only: 32 lower-case hexadecimal digits and 4 dashes make the 36 characters, with
// dashes at indexes 8, 13, 18 and 23. Upper-case digits fail, and the version and variant digits
// are not looked at.
bool isUuid(std::string_view v) {
    if (v.size() != 36) return false;
    for (size_t i = 0; i < v.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? v[i] != '-' : !((v[i] >= '0' && v[i] <= '9') || (v[i] >= 'a' && v[i] <= 'f')))
            return false;
    }
    return true;
}

namespace {

// No apply function is given because both values are read afresh at each use, so a change counts
// from the next query or delivery.
void defineOptions(Registry& r) {
    r.define({"notifications.status", "actual",
              "what a status query answers: actual, or always unavailable, undetermined or delivered"},
             checks::oneOf({"actual", "unavailable", "undetermined", "delivered"}), nullptr);
    r.define({"notifications.desktop", "on",
              "show delivered notifications through the desktop's service when present"},
             checks::onOff(), nullptr);
}

} // namespace

// A channel with a known id is replaced in its place in the list, with no merging of fields; a new
// id goes to the end.
void registerChannel(const NotificationChannel& channel) {
    State& s = state();
    auto it =
        std::find_if(s.channels.begin(), s.channels.end(), [&](const auto& c) { return c.id == channel.id; });
    if (it != s.channels.end())
        *it = channel;
    else
        s.channels.push_back(channel);
    note("local", "registerChannel",
         {{"id", channel.id}, {"name", channel.name}, {"importance", static_cast<int>(channel.importance)}});
    save();
}

std::vector<NotificationChannel> channels() {
    return state().channels;
}

int sendNotification(const Notification& notification, const std::string& channelId) {
    State& s = state();
    if (std::none_of(s.channels.begin(), s.channels.end(), [&](const auto& c) { return c.id == channelId; }))
        Log::warning("Notifications: no channel \"" + printableExcerpt(channelId) + "\" is registered");
    Held h;
    h.id = takeId();
    h.channel = channelId;
    h.notification = notification;
    // A time that is not a number, infinite or below 0 becomes 0, due at the next delivery. Left
    // alone it would spoil the file: JSON has no infinity or NaN, and parseFile refuses negative
    // times.
    if (!std::isfinite(h.notification.fireTime) || h.notification.fireTime < 0) h.notification.fireTime = 0;
    // The fire time is a device time: it stays out of the events, like the clock itself.
    note("local", "sendNotification", {{"id", h.id}, {"channel", channelId}, {"title", notification.title}});
    const int id = h.id;
    s.held.push_back(std::move(h));
    save();
    return id;
}

// A forced answer from the option wins over the held list, even for an id that was never given
// out. Otherwise an id that is unknown or already cancelled gives Undetermined.
Status checkScheduledNotificationStatus(int id) {
    Status status = Status::Undetermined;
    const std::string answer = option("notifications.status");
    if (answer == "unavailable") {
        status = Status::Unavailable;
    } else if (answer == "undetermined") {
        status = Status::Undetermined;
    } else if (answer == "delivered") {
        status = Status::Delivered;
    } else {
        for (const Held& h : state().held)
            if (h.id == id) status = h.delivered ? Status::Delivered : Status::Scheduled;
    }
    note("local", "checkScheduledNotificationStatus", {{"id", id}, {"status", statusName(status)}});
    return status;
}

// Removes delivered entries from the list, so their ids answer Undetermined from then on.
// Scheduled ones stay, and nothing is sent to the desktop to take down what it shows.
void cancelAllDisplayedNotifications() {
    std::erase_if(state().held, [](const Held& h) { return h.delivered; });
    note("local", "cancelAllDisplayedNotifications");
    save();
}

void cancelAllNotifications() {
    // The id counter is left alone, so a cancelled id is not given out again until the numbers
    // wrap.
    state().held.clear();
    note("local", "cancelAllNotifications");
    save();
}

std::vector<Held> held() {
    return state().held;
}

void open(const std::filesystem::path& dir, const std::string& appName) {
    // Opening again starts from a clean state, so entries of an earlier folder never mix with this
    // one's.
    close();
    State& s = state();
    // Set before deliverDue, which needs the folder for its icons and for saving the delivered
    // flags.
    s.dir = dir;
    s.appName = appName;
    if (!dir.empty()) {
        std::error_code ec;
        // An error is not reported here; if the folder is missing, the first save fails and logs
        // it.
        std::filesystem::create_directories(dir, ec);
        load(dir);
    }
    deliverDue();
}

// Looks for one due entry and then leaves the whole pass to deliverDue, which handles all the
// others as well. With nothing due it only reaps and reads the clock.
void advance() {
    reapChildren();
    const double now = DeviceClock::now();
    for (const Held& h : state().held)
        if (!h.delivered && h.notification.fireTime <= now) return deliverDue();
}

void close() {
    State& s = state();
    reapChildren();
    // Nothing may call save between the clearing of the lists and the next open; the folder is
    // cleared first, so such a call would do nothing instead of writing an empty file. Notifiers
    // still running stay in the children list for a later reap.
    s.dir.clear();
    s.channels.clear();
    s.held.clear();
    s.nextId = 1;
    s.appName.clear();
    s.writeFailed = false;
}

// The row is static, so its address stays the same; the option table tells services apart by that
// address.
const Service& service() {
    static const Service row{"notifications",
                             defineOptions,
                             [](const OpenSettings& settings) { open(settings.dataDir, settings.appName); },
                             [](double) { advance(); },
                             [] {},
                             close,
                             {}};
    return row;
}

} // namespace lv::sdk::notifications
