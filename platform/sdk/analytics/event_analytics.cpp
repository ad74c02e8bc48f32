// The event service: named events with typed parameters, user properties, a collection switch and
// an asynchronous dependency check.
#include "platform/core/engine.h"
#include "platform/core/guard.h"
#include "platform/sdk/analytics/analytics_state.h"
#include "platform/sdk/services.h"

namespace lv::sdk::EventAnalytics {

namespace {

using analytics::call;
using analytics::Json;
using analytics::record;
using analytics::Stamp;
using analytics::state;
using analytics::workerStamp;

// Builds a list of pairs instead of an object, so the order and any repeated names survive.
Json parameterList(const std::vector<Parameter>& parameters) {
    Json list = Json::array();
    for (const Parameter& p : parameters) {
        Json value;
        // Assigns the alternative the variant holds, so an integer 3 stays an integer and a double
        // 3.0 stays a double.
        std::visit([&](const auto& v) { value = v; }, p.value);
        list.push_back(Json::array({p.name, value}));
    }
    return list;
}

} // namespace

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
    // Reached only by a value outside the enum, such as a bad cast.
    return "UnavailableOther";
}

void setDependencyResult(DependencyStatus status) {
    std::lock_guard lock(state().mutex);
    state().dependencyResult = status;
}

// Copies the status and the stamp into the thread at the time of asking, so a later
// setDependencyResult does not change a check already started. The thread joins the list under the
// lock, where joinAll will find it, even when the call comes from a continuation.
void checkAndFixDependenciesAsync(std::function<void(DependencyStatus)> continuation) {
    analytics::State& s = state();
    std::lock_guard lock(s.mutex);
    const DependencyStatus status = s.dependencyResult; // as set when the check was asked for
    Stamp stamp = workerStamp; // a check asked for from a continuation keeps the first stamp
    if (!stamp.set) {
        // Set even when no engine is running; the stamp is then frame 0, time 0, and the worker
        // still does not read the clock.
        stamp.set = true;
        if (const Engine* engine = Engine::current()) {
            stamp.frame = engine->clock().frameCount;
            stamp.time = engine->clock().time;
        }
    }
    s.checks.emplace_back([status, stamp, continuation = std::move(continuation)] {
        // Has to come before the first record, so that the check's line and whatever the
        // continuation sends carry the time of asking.
        workerStamp = stamp;
        Json j = call("events", "checkAndFixDependencies");
        j["status"] = dependencyStatusName(status);
        record(j);
        // An empty std::function would throw when called; the check is still recorded without one.
        if (!continuation) return;
        // An exception that left a std::thread's function would end the whole process, so it has
        // to stop here.
        guard("the dependency check's continuation", [&] { continuation(status); });
    });
}

void waitForPendingChecks() {
    state().joinAll();
}

void setAnalyticsCollectionEnabled(bool enabled) {
    {
        // The inner scope releases the mutex before the call is recorded, so the lock covers only
        // the flag.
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

// ---------------------------------------------------------------- the service's row

namespace {

// Relies on the enum running from 0 without gaps, with UnavailableOther last. Each name's index is
// its enum value: "UnavailableMissing" sits at 3 and is cast back to the status with value 3. A
// status added after UnavailableOther would not be offered as an option value.
void defineOptions(Registry& registry) {
    std::vector<std::string> names;
    for (int i = 0; i <= static_cast<int>(DependencyStatus::UnavailableOther); ++i)
        names.push_back(dependencyStatusName(static_cast<DependencyStatus>(i)));
    // The setter captures names by copy, because it is called after this function's local vector
    // is gone.
    registry.define(
        {"analytics.dependency", "Available", "what the event service's dependency check reports"},
        checks::oneOf(names), [names](const std::string& value) {
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i] == value) setDependencyResult(static_cast<DependencyStatus>(i));
        });
}

// A run starts with collection on; the dependency result is its option's.
void open(const OpenSettings&) {
    // Waits before locking, because joinAll needs the same mutex, and so that a continuation from
    // an earlier run cannot switch collection off after it is set here.
    waitForPendingChecks();
    std::lock_guard lock(state().mutex);
    state().collectionEnabled = true;
}

} // namespace

const Service& service() {
    // The wait fills two slots of the row; when no check has been started in between, the second
    // finds an empty list and returns at once.
    static const Service row{"analytics.events",   defineOptions,        open, [](double) {},
                             waitForPendingChecks, waitForPendingChecks, {}};
    return row;
}

} // namespace lv::sdk::EventAnalytics
