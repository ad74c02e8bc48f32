// The progression service: progression events, custom dimension 1, ad-revenue reports.
#include "platform/sdk/analytics/analytics_state.h"
#include "platform/sdk/services.h"

namespace lv::sdk::ProgressionAnalytics {

namespace {

using analytics::call;
using analytics::Json;
using analytics::record;
using analytics::state;

} // namespace

const char* statusName(Status status) {
    switch (status) {
    case Status::Start:
        return "Start";
    case Status::Complete:
        return "Complete";
    case Status::Fail:
        return "Fail";
    }
    // Only a value outside the enum gets here, and it reads as "Start".
    return "Start";
}

// Calling it again leaves the flag as it is but records another line. The lock ends before record,
// as it guards only the flag.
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

// Records the event without looking at the initialized flag, so the order of this call and
// initialize does not matter here.
void addProgressionEvent(Status status, std::string_view progression) {
    Json j = call("progression", "addProgressionEvent");
    j["name"] = std::string(progression);
    j["status"] = statusName(status);
    record(j);
}

void setCustomDimension01(std::string_view value) {
    Json j = call("progression", "setCustomDimension01");
    // The dimension's value goes under "name", not "value": "vip" gives service "progression",
    // call "setCustomDimension01", name "vip".
    j["name"] = std::string(value);
    record(j);
}

// Only records that the subscription was asked for; no callback is registered and the network's
// name is not kept.
void subscribeAdRevenue(std::string_view network) {
    Json j = call("progression", "subscribeAdRevenue");
    j["name"] = std::string(network);
    record(j);
}

// ---------------------------------------------------------------- the service's row

namespace {

// A run starts with the service not initialised.
void open(const OpenSettings&) {
    // A dependency check's continuation may be calling this service from its worker thread, so
    // even this reset takes the lock.
    std::lock_guard lock(state().mutex);
    state().progressionInitialized = false;
}

} // namespace

const Service& service() {
    // This service has no options and no work of its own to wait for, so those slots hold
    // functions that do nothing.
    static const Service row{
        "analytics.progression", [](Registry&) {}, open, [](double) {}, [] {}, [] {}, {}};
    return row;
}

} // namespace lv::sdk::ProgressionAnalytics
