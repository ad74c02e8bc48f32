/*
 * Holds the state both analytics services share and the path their calls take to the output. A
 * service builds a JSON object with call(), adds its fields and hands it to record(), which picks
 * the stamp for the current thread and passes it to the channel. The mutex guards the flags and
 * the list of check threads, and is not held while joining.
 */
#include "platform/sdk/analytics/analytics.h"

#include "platform/core/events.h"
#include "platform/core/log.h"
#include "platform/sdk/analytics/analytics_state.h"

namespace lv::sdk {

namespace analytics {

// The log and the event stream are made first so they outlive the joins at exit.
State::State() {
    (void)Events::active();
    std::int64_t frame = 0;
    double time = 0;
    Log::readClock(frame, time);
}

// Takes the whole list under the lock but joins without it, because a continuation may need the
// mutex to finish. It loops because a joined check may have started another; only an empty list
// ends the wait.
void State::joinAll() {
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

State& state() {
    static State s;
    return s;
}

// One per thread: a check's worker fills in its own, and other threads keep set false and so take
// the channel's plain record.
thread_local Stamp workerStamp;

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

} // namespace analytics

void setAnalyticsFolder(const std::filesystem::path& dir) {
    analytics::state().channel.setFolder(dir);
}

void resetAnalytics() {
    // Comes before the lock, since joinAll takes the same non-recursive mutex, and before the
    // resets, so that no late continuation changes them afterwards.
    EventAnalytics::waitForPendingChecks();
    setAnalyticsFolder({});
    std::lock_guard lock(analytics::state().mutex);
    analytics::state().dependencyResult = EventAnalytics::DependencyStatus::Available;
    analytics::state().collectionEnabled = true;
    analytics::state().progressionInitialized = false;
}

} // namespace lv::sdk
