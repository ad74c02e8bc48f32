#include "platform/sdk/analytics/analytics.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/core/events.h"
#include "platform/core/log.h"
#include "platform/sdk/services.h"

namespace lv::sdk {

namespace {

using Json = nlohmann::ordered_json;

// Everything both services share. The dependency check's continuation calls in from a worker thread,
// so all of it is behind one mutex; the event stream and the log have locks of their own.
struct AnalyticsState {
    std::mutex mutex;
    Channel channel{"analytics", "analytics.jsonl", "Analytics"};
    EventAnalytics::DependencyStatus dependencyResult = EventAnalytics::DependencyStatus::Available;
    bool collectionEnabled = true;
    bool progressionInitialized = false;
    std::vector<std::thread> checks;

    // The log and the event stream are made first so they outlive the joins at exit.
    AnalyticsState() {
        (void)Events::active();
        std::int64_t frame = 0;
        double time = 0;
        Log::readClock(frame, time);
    }
    ~AnalyticsState() { joinAll(); }
    void joinAll() {
        for (;;) {
            std::vector<std::thread> pending;
            {
                std::lock_guard lock(mutex);
                pending.swap(checks);
            }
            if (pending.empty()) return;
            for (auto& t : pending) {
                if (t.get_id() == std::this_thread::get_id())
                    t.detach(); // a continuation waiting for itself
                else if (t.joinable())
                    t.join();
            }
        }
    }
};

AnalyticsState& state() {
    static AnalyticsState s;
    return s;
}

// On a check's worker thread: the frame and time the check was asked in, used as the stamp of what the
// continuation sends (the worker must not read the engine's clock while the main thread runs it).
struct Stamp {
    bool set = false;
    std::int64_t frame = 0;
    double time = 0;
};
thread_local Stamp workerStamp;

// One call: a line in the file (when there is one) and an event.
void record(const Json& fields) {
    if (workerStamp.set)
        state().channel.recordStamped(fields, workerStamp.frame, workerStamp.time);
    else
        state().channel.record(fields);
}

Json call(const char* service, const char* name) {
    Json j = Json::object();
    j["service"] = service;
    j["call"] = name;
    return j;
}

Json parameterList(const std::vector<Parameter>& parameters) {
    Json list = Json::array();
    for (const Parameter& p : parameters) {
        Json value;
        std::visit([&](const auto& v) { value = v; }, p.value);
        list.push_back(Json::array({p.name, value}));
    }
    return list;
}

} // namespace

void setAnalyticsFolder(const std::filesystem::path& dir) {
    state().channel.setFolder(dir);
}

// ---------------------------------------------------------------- the event service

namespace EventAnalytics {

const char* dependencyStatusName(DependencyStatus status) {
    switch (status) {
    case DependencyStatus::Available:
        return "Available";
    case DependencyStatus::UnavailableDisabled:
        return "UnavailableDisabled";
    case DependencyStatus::UnavailableInvalid:
        return "UnavailableInvalid";
    case DependencyStatus::UnavailableMissing:
        return "UnavailableMissing";
    case DependencyStatus::UnavailablePermission:
        return "UnavailablePermission";
    case DependencyStatus::UnavailableUpdating:
        return "UnavailableUpdating";
    case DependencyStatus::UnavailableOther:
        return "UnavailableOther";
    }
    return "UnavailableOther";
}

void setDependencyResult(DependencyStatus status) {
    std::lock_guard lock(state().mutex);
    state().dependencyResult = status;
}

void checkAndFixDependenciesAsync(std::function<void(DependencyStatus)> continuation) {
    AnalyticsState& s = state();
    std::lock_guard lock(s.mutex);
    const DependencyStatus status = s.dependencyResult; // as set when the check was asked for
    Stamp stamp = workerStamp; // a check asked for from a continuation keeps the first stamp
    if (!stamp.set) {
        stamp.set = true;
        if (const Engine* engine = Engine::current()) {
            stamp.frame = engine->clock().frameCount;
            stamp.time = engine->clock().time;
        }
    }
    s.checks.emplace_back([status, stamp, continuation = std::move(continuation)] {
        workerStamp = stamp;
        Json j = call("events", "checkAndFixDependencies");
        j["status"] = dependencyStatusName(status);
        record(j);
        if (!continuation) return;
        try {
            continuation(status);
        } catch (const std::exception& e) {
            Log::error(std::string("Exception in the dependency check's continuation: ") + e.what());
        } catch (...) {
            Log::error("Exception in the dependency check's continuation: unknown exception");
        }
    });
}

void waitForPendingChecks() {
    state().joinAll();
}

void setAnalyticsCollectionEnabled(bool enabled) {
    {
        std::lock_guard lock(state().mutex);
        state().collectionEnabled = enabled;
    }
    Json j = call("events", "setAnalyticsCollectionEnabled");
    j["enabled"] = enabled;
    record(j);
}

bool analyticsCollectionEnabled() {
    std::lock_guard lock(state().mutex);
    return state().collectionEnabled;
}

void setUserProperty(std::string_view name, std::string_view value) {
    Json j = call("events", "setUserProperty");
    j["name"] = std::string(name);
    j["value"] = std::string(value);
    record(j);
}

void logEvent(std::string_view name, const std::vector<Parameter>& parameters) {
    Json j = call("events", "logEvent");
    j["name"] = std::string(name);
    j["parameters"] = parameterList(parameters);
    record(j);
}

} // namespace EventAnalytics

// ---------------------------------------------------------------- the progression service

namespace ProgressionAnalytics {

const char* statusName(Status status) {
    switch (status) {
    case Status::Start:
        return "Start";
    case Status::Complete:
        return "Complete";
    case Status::Fail:
        return "Fail";
    }
    return "Start";
}

void initialize() {
    {
        std::lock_guard lock(state().mutex);
        state().progressionInitialized = true;
    }
    record(call("progression", "initialize"));
}

bool initialized() {
    std::lock_guard lock(state().mutex);
    return state().progressionInitialized;
}

void addProgressionEvent(Status status, std::string_view progression) {
    Json j = call("progression", "addProgressionEvent");
    j["name"] = std::string(progression);
    j["status"] = statusName(status);
    record(j);
}

void setCustomDimension01(std::string_view value) {
    Json j = call("progression", "setCustomDimension01");
    j["name"] = std::string(value);
    record(j);
}

void subscribeAdRevenue(std::string_view network) {
    Json j = call("progression", "subscribeAdRevenue");
    j["name"] = std::string(network);
    record(j);
}

} // namespace ProgressionAnalytics

void defineAnalyticsOptions(Registry& registry) {
    using EventAnalytics::DependencyStatus;
    std::vector<std::string> names;
    for (int i = 0; i <= static_cast<int>(DependencyStatus::UnavailableOther); ++i)
        names.push_back(EventAnalytics::dependencyStatusName(static_cast<DependencyStatus>(i)));
    registry.define(
        {"analytics.dependency", "Available", "what the event service's dependency check reports"},
        checks::oneOf(names), [names](const std::string& value) {
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i] == value) EventAnalytics::setDependencyResult(static_cast<DependencyStatus>(i));
        });
}

void resetAnalytics() {
    EventAnalytics::waitForPendingChecks();
    setAnalyticsFolder({});
    std::lock_guard lock(state().mutex);
    state().dependencyResult = EventAnalytics::DependencyStatus::Available;
    state().collectionEnabled = true;
    state().progressionInitialized = false;
}

} // namespace lv::sdk
