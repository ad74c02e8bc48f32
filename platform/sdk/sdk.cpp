#include "platform/sdk/sdk.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/core/compat.h"
#include "platform/core/engine.h"
#include "platform/core/events.h"
#include "platform/core/log.h"
#include "platform/sdk/ads/ads.h"
#include "platform/sdk/analytics/analytics.h"
#include "platform/sdk/jsonl.h"
#include "platform/sdk/notifications/notifications.h"
#include "platform/sdk/services.h"

namespace lv::sdk {

namespace {

using Json = nlohmann::ordered_json;

// ---------------------------------------------------------------- the queue

struct Queue {
    std::mutex mutex;
    std::vector<std::function<void()>> callbacks;
};
Queue& queue() {
    static Queue q;
    return q;
}

// ---------------------------------------------------------------- the SDK point on an engine

class SdkPoint : public EngineSystem {
public:
    explicit SdkPoint(Engine& engine) : engine_(engine) {}
    // What is queued or loading belongs to this engine's objects: it goes with the engine.
    ~SdkPoint() override {
        {
            std::lock_guard lock(queue().mutex);
            queue().callbacks.clear();
        }
        ads::reset();
    }
    void beforeUpdate() override {
        if (Engine::current() == &engine_) pump(engine_.clock().unscaledDeltaTime);
    }
    void applicationPaused(bool background) override;

private:
    Engine& engine_;
};

struct AppStateListeners {
    int next = 1;
    std::vector<std::pair<int, std::function<void(bool)>>> listeners;
};
AppStateListeners& appState() {
    static AppStateListeners a;
    return a;
}

void SdkPoint::applicationPaused(bool background) {
    if (Engine::current() != &engine_) return;
    auto listeners = appState().listeners; // a listener may unsubscribe
    for (auto& [token, listener] : listeners) {
        try {
            listener(background);
        } catch (const std::exception& e) {
            Log::error(std::string("Exception in an app-state listener: ") + e.what());
        }
    }
}

// ---------------------------------------------------------------- options

struct OptionEntry {
    OptionInfo info;
    OptionCheck check;
    std::function<void(const std::string&)> apply;
    std::string value;
};

struct OptionTable {
    std::map<std::string, OptionEntry, std::less<>> entries;
    std::vector<std::string> order;
    OptionTable() {
        Registry registry{
            [this](OptionInfo info, OptionCheck check, std::function<void(const std::string&)> apply) {
                const std::string name = info.name;
                OptionEntry e{std::move(info), std::move(check), std::move(apply), {}};
                e.value = e.info.defaultValue;
                order.push_back(name);
                entries.emplace(name, std::move(e));
            }};
        defineAnalyticsOptions(registry);
        ads::defineOptions(registry);
        notifications::defineOptions(registry);
    }
};
std::mutex optionMutex;
OptionTable& table() {
    static OptionTable t;
    return t;
}

// ---------------------------------------------------------------- the device clock

struct ClockState {
    std::mutex mutex;
    double now = 0;
    bool set = false;
};
ClockState& deviceClock() {
    static ClockState c;
    return c;
}
double systemSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// ---------------------------------------------------------------- commands

std::function<void(const std::string&)> commandRecorder;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}
std::vector<std::string_view> split(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isSpace(s[i]))
            ++i;
        size_t start = i;
        while (i < s.size() && !isSpace(s[i]))
            ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

bool readSeconds(std::string_view text, double& out) {
    if (text.empty()) return false;
    auto [ptr, ec] = lv::fromChars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size() && std::isfinite(out);
}

constexpr double MaxDeviceTime = 253402300799.0; // 9999-12-31
constexpr double MaxClockStep = 100.0 * 365 * 86400;

// The parsed form of a command line: empty error when it is one.
struct Parsed {
    std::string error;
    std::vector<std::string_view> words;
    std::string value; // of "sdk NAME VALUE": the rest of the line after the name
};

Parsed parse(std::string_view line) {
    Parsed p;
    p.words = split(line);
    const auto& w = p.words;
    if (w.empty()) {
        p.error = "empty command";
        return p;
    }
    if (w[0] == "network") {
        if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) p.error = "network takes on or off";
    } else if (w[0] == "ad") {
        const bool one = w.size() == 2 && (w[1] == "finish" || w[1] == "close" || w[1] == "click");
        const bool banner = w.size() == 3 && w[1] == "banner" && (w[2] == "open" || w[2] == "close");
        if (!one && !banner) p.error = "ad takes finish, close, click, or banner open|close";
    } else if (w[0] == "sdk") {
        if (w.size() < 3) {
            p.error = "sdk takes an option's name and a value";
            return p;
        }
        // The value is the rest of the line, so that a text may hold spaces.
        std::string_view rest = line.substr(static_cast<size_t>(w[1].data() + w[1].size() - line.data()));
        while (!rest.empty() && isSpace(rest.front()))
            rest.remove_prefix(1);
        while (!rest.empty() && isSpace(rest.back()))
            rest.remove_suffix(1);
        if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
            rest = rest.substr(1, rest.size() - 2);
        p.value = std::string(rest);
        p.error = checkOption(w[1], p.value);
    } else if (w[0] == "device-clock") {
        double s = 0;
        if (w.size() != 3 || (w[1] != "set" && w[1] != "advance") || !readSeconds(w[2], s))
            p.error = "device-clock takes set S or advance S";
        else if (w[1] == "set" && (s < 0 || s > MaxDeviceTime))
            p.error = "device-clock set takes seconds since 1970, from 0 to 253402300799";
        else if (w[1] == "advance" && std::abs(s) > MaxClockStep)
            p.error = "device-clock advance takes seconds within 3153600000";
    } else {
        p.error = "not a service command";
    }
    return p;
}

} // namespace

// ---------------------------------------------------------------- open, pump, close

std::string open(Engine& engine, const OpenSettings& settings) {
    close();
    resetOptions();
    resetAnalytics();
    ads::reset();
    DeviceClock::set(settings.deviceTime ? static_cast<double>(*settings.deviceTime) : systemSeconds());
    for (const auto& [name, value] : settings.options)
        if (std::string error = setOption(name, value); !error.empty()) return error;
    setDataFolder(settings.dataDir);
    notifications::open(settings.dataDir); // what came due since the last run is delivered now
    attach(engine);
    return "";
}

void attach(Engine& engine) {
    (void)engine.system<SdkPoint>();
}

void pump(double unscaledDelta) {
    if (unscaledDelta > 0) DeviceClock::advance(unscaledDelta);
    ads::advance(unscaledDelta);
    notifications::advance();
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(queue().mutex);
        due.swap(queue().callbacks);
    }
    for (auto& callback : due) {
        try {
            callback();
        } catch (const std::exception& e) {
            Log::error(std::string("Exception in an SDK callback: ") + e.what());
        } catch (...) {
            Log::error("Exception in an SDK callback: unknown exception");
        }
    }
}

void close() {
    EventAnalytics::waitForPendingChecks();
    {
        std::lock_guard lock(queue().mutex);
        queue().callbacks.clear();
    }
    ads::reset();
    notifications::close();
    clearAppStateListeners();
    setDataFolder({});
}

void post(std::function<void()> callback) {
    if (!callback) return;
    std::lock_guard lock(queue().mutex);
    queue().callbacks.push_back(std::move(callback));
}

size_t pendingCallbacks() {
    std::lock_guard lock(queue().mutex);
    return queue().callbacks.size();
}

// ---------------------------------------------------------------- options

std::string option(std::string_view name) {
    std::lock_guard lock(optionMutex);
    auto it = table().entries.find(name);
    if (it == table().entries.end()) throw std::logic_error("no SDK option " + std::string(name));
    return it->second.value;
}

bool optionOn(std::string_view name) {
    return option(name) == "on";
}

double optionNumber(std::string_view name) {
    const std::string text = option(name);
    double v = 0;
    return readSeconds(text, v) ? v : 0;
}

std::string checkOption(std::string_view name, std::string_view value) {
    std::lock_guard lock(optionMutex);
    auto it = table().entries.find(name);
    if (it == table().entries.end()) return "unknown SDK option \"" + printableExcerpt(name) + "\"";
    if (std::string problem = it->second.check(value); !problem.empty())
        return std::string(name) + " takes " + problem;
    return "";
}

std::string setOption(std::string_view name, std::string_view value) {
    if (std::string error = checkOption(name, value); !error.empty()) return error;
    std::function<void(const std::string&)> apply;
    std::string v(value);
    {
        std::lock_guard lock(optionMutex);
        OptionEntry& e = table().entries.find(name)->second;
        e.value = v;
        apply = e.apply;
    }
    if (apply) apply(v);
    return "";
}

void resetOptions() {
    std::vector<std::pair<std::function<void(const std::string&)>, std::string>> applies;
    {
        std::lock_guard lock(optionMutex);
        for (auto& [name, e] : table().entries) {
            e.value = e.info.defaultValue;
            if (e.apply) applies.emplace_back(e.apply, e.value);
        }
    }
    for (auto& [apply, value] : applies)
        apply(value);
}

std::vector<OptionInfo> options() {
    std::lock_guard lock(optionMutex);
    std::vector<OptionInfo> out;
    for (const std::string& name : table().order)
        out.push_back(table().entries.find(name)->second.info);
    return out;
}

// ---------------------------------------------------------------- option kinds

namespace checks {

OptionCheck onOff() {
    return [](std::string_view v) -> std::string { return v == "on" || v == "off" ? "" : "on or off"; };
}

OptionCheck number(double min, double max) {
    return [min, max](std::string_view v) -> std::string {
        double x = 0;
        if (readSeconds(v, x) && x >= min && x <= max) return "";
        char text[96];
        std::snprintf(text, sizeof text, "a number from %g to %g", min, max);
        return text;
    };
}

OptionCheck text(size_t maxLength) {
    return [maxLength](std::string_view v) -> std::string {
        bool ok = v.size() <= maxLength;
        for (unsigned char c : v)
            ok = ok && c >= 0x20 && c < 0x7f && c != '#'; // "#" starts a comment in a script
        return ok ? ""
                  : "a text of at most " + std::to_string(maxLength) +
                        " printable ASCII characters, without #";
    };
}

OptionCheck oneOf(std::vector<std::string> values) {
    return [values](std::string_view v) -> std::string {
        std::string list;
        for (const std::string& value : values) {
            if (v == value) return "";
            list += (list.empty() ? "" : ", ") + value;
        }
        return "one of " + list;
    };
}

OptionCheck pattern(std::string form, std::function<bool(std::string_view)> fits) {
    return [form, fits](std::string_view v) -> std::string { return fits(v) ? "" : form; };
}

} // namespace checks

std::string printableExcerpt(std::string_view s, size_t limit) {
    return Log::excerpt(s, limit);
}

// ---------------------------------------------------------------- the device clock

namespace DeviceClock {
double now() {
    std::lock_guard lock(deviceClock().mutex);
    if (!deviceClock().set) {
        deviceClock().now = systemSeconds();
        deviceClock().set = true;
    }
    return deviceClock().now;
}
void set(double seconds) {
    std::lock_guard lock(deviceClock().mutex);
    deviceClock().now = seconds;
    deviceClock().set = true;
}
void advance(double seconds) {
    const double base = now();
    std::lock_guard lock(deviceClock().mutex);
    deviceClock().now = base + seconds;
}
} // namespace DeviceClock

// ---------------------------------------------------------------- the app's state

int subscribeAppState(std::function<void(bool)> listener) {
    if (Engine* engine = Engine::current()) attach(*engine);
    AppStateListeners& a = appState();
    const int token = a.next++;
    a.listeners.emplace_back(token, std::move(listener));
    return token;
}

void unsubscribeAppState(int token) {
    auto& l = appState().listeners;
    std::erase_if(l, [token](const auto& entry) { return entry.first == token; });
}

void clearAppStateListeners() {
    appState().listeners.clear();
}

// ---------------------------------------------------------------- the recorder

struct Channel::State {
    std::string kind, file, label;
    JsonLinesFile out;
    std::mutex mutex; // the folder and the once-only error
    std::filesystem::path folder;
    bool failed = false;
};

namespace {
std::mutex channelsMutex;
std::vector<Channel*>& channels() {
    static std::vector<Channel*> list;
    return list;
}
std::filesystem::path& dataFolder() {
    static std::filesystem::path folder;
    return folder;
}
} // namespace

Channel::Channel(std::string kind, std::string file, std::string label) : state_(std::make_unique<State>()) {
    state_->kind = std::move(kind);
    state_->file = std::move(file);
    state_->label = std::move(label);
    std::lock_guard lock(channelsMutex);
    channels().push_back(this);
}

Channel::~Channel() {
    std::lock_guard lock(channelsMutex);
    std::erase(channels(), this);
}

void Channel::setFolder(const std::filesystem::path& dir, std::uint64_t cap) {
    std::string failure;
    {
        std::lock_guard lock(state_->mutex);
        state_->out.close();
        state_->folder = dir;
        state_->failed = false;
        if (dir.empty()) return;
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        failure = state_->out.open(dir / state_->file, cap);
        state_->failed = !failure.empty();
    }
    if (!failure.empty())
        Log::error(state_->label + " cannot write " + failure + "; " + state_->kind +
                   " calls go to the event stream only");
}

std::filesystem::path Channel::file() const {
    std::lock_guard lock(state_->mutex);
    return state_->folder.empty() ? std::filesystem::path() : state_->folder / state_->file;
}

namespace {
void writeLine(Channel::State& s, const Json& fields) {
    std::string failure;
    {
        std::lock_guard lock(s.mutex);
        if (s.failed || !s.out.isOpen()) return;
        failure = s.out.append(fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        if (!failure.empty()) s.failed = true; // one line, not one per call
    }
    if (!failure.empty())
        Log::error(s.label + " cannot write " + failure + "; " + s.kind +
                   " calls go to the event stream only");
}
} // namespace

void Channel::record(const Json& fields) {
    writeLine(*state_, fields);
    Events::emit(state_->kind, fields);
}

void Channel::recordStamped(const Json& fields, std::int64_t frame, double time) {
    writeLine(*state_, fields);
    Events::emitStamped(state_->kind, frame, time, fields);
}

void setDataFolder(const std::filesystem::path& dir) {
    std::vector<Channel*> list;
    {
        std::lock_guard lock(channelsMutex);
        dataFolder() = dir;
        list = channels();
    }
    for (Channel* c : list)
        c->setFolder(dir);
}

// ---------------------------------------------------------------- script commands

bool isCommand(std::string_view word) {
    return word == "network" || word == "ad" || word == "sdk" || word == "device-clock";
}

std::string checkCommand(std::string_view line) {
    return parse(line).error;
}

std::string runCommand(std::string_view line) {
    Parsed p = parse(line);
    if (!p.error.empty()) return p.error;
    const auto& w = p.words;
    std::string error;
    if (w[0] == "network") {
        Engine* engine = Engine::current();
        if (!engine) return "no engine is running";
        const bool on = w[1] == "on";
        engine->setReachability(on ? NetworkReachability::ViaLocalArea : NetworkReachability::NotReachable);
        Log::info(on ? "Network: reachable" : "Network: not reachable");
    } else if (w[0] == "ad") {
        if (w[1] == "finish")
            error = ads::finishShowing();
        else if (w[1] == "close")
            error = ads::closeShowing();
        else if (w[1] == "click")
            error = ads::clickShowing();
        else
            error = ads::bannerContent(w[2] == "open");
    } else if (w[0] == "sdk") {
        error = setOption(w[1], p.value);
    } else if (w[0] == "device-clock") {
        double s = 0;
        readSeconds(w[2], s);
        if (w[1] == "set")
            DeviceClock::set(s);
        else
            DeviceClock::advance(s);
    }
    if (!error.empty()) return error;
    if (commandRecorder) {
        std::string text;
        for (size_t i = 0; i < w.size() && (w[0] != "sdk" || i < 2); ++i)
            text += (i ? " " : "") + std::string(w[i]);
        if (w[0] == "sdk") text += " \"" + p.value + "\"";
        commandRecorder(text);
    }
    return "";
}

void setCommandRecorder(std::function<void(const std::string&)> recorder) {
    commandRecorder = std::move(recorder);
}

} // namespace lv::sdk
