// What the two analytics services share (analytics.cpp): one channel, one lock, the dependency
// checks' threads. Not for the game: analytics.h is.
#pragma once

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sdk/analytics/analytics.h"
#include "platform/sdk/sdk.h"

namespace lv::sdk::analytics {

using Json = nlohmann::ordered_json;

// The dependency check's continuation calls in from a worker thread, so all of it is behind one
// mutex; the event stream and the log have locks of their own.
struct State {
    std::mutex mutex;
    Channel channel{"analytics", "analytics.jsonl", "Analytics"};
    EventAnalytics::DependencyStatus dependencyResult = EventAnalytics::DependencyStatus::Available;
    bool collectionEnabled = true;
    bool progressionInitialized = false;
    std::vector<std::thread> checks;

    State();
    ~State() { joinAll(); }
    void joinAll();
};
State& state();

// On a check's worker thread: the frame and time the check was asked in, used as the stamp of what the
// continuation sends (the worker must not read the engine's clock while the main thread runs it).
struct Stamp {
    bool set = false;
    std::int64_t frame = 0;
    double time = 0;
};
extern thread_local Stamp workerStamp;

// One call: a line in the file (when there is one) and an event.
void record(const Json& fields);
Json call(const char* service, const char* name);

} // namespace lv::sdk::analytics
