// Push: the service started once with the application id.
#include "platform/core/log.h"
#include "platform/sdk/notifications/channel.h"
#include "platform/sdk/notifications/notifications.h"
#include "platform/sdk/services.h"

namespace lv::sdk::notifications::Push {

namespace {

// Set by a successful initialize and cleared whenever the service opens or closes.
bool started = false;

// A placeholder of the same form until the game hands its id down at open.
constexpr const char* PlaceholderAppId = "00000000-0000-4000-8000-000000000000";

void defineOptions(Registry& r) {
    // The default has to pass this same check, because setOption tests a value even when it is
    // only the default being set again.
    r.define({"push.app-id", PlaceholderAppId, "the push application id"},
             checks::pattern("a UUID in lower-case hexadecimal, 8-4-4-4-12",
                             [](std::string_view v) { return isUuid(v); }),
             nullptr);
}

void stop() {
    started = false;
}

} // namespace

std::string appIdSetting() {
    return option("push.app-id");
}

// The id is checked here too, since a caller may pass one that never went through the option. Both
// outcomes are recorded, but a refused id appears only in the log, as an excerpt.
bool initialize(const std::string& appId) {
    if (!isUuid(appId)) {
        Log::error("Push: the application id \"" + printableExcerpt(appId) +
                   "\" is not a UUID; push stays off");
        record("push", "initialize", {{"started", false}});
        return false;
    }
    started = true;
    record("push", "initialize", {{"app-id", appId}, {"started", true}});
    return true;
}

bool initialized() {
    return started;
}

// Opening also calls stop, so initialize has to come after the services open.
const Service& service() {
    static const Service row{
        "push", defineOptions, [](const OpenSettings&) { stop(); }, [](double) {}, [] {}, stop, {}};
    return row;
}

} // namespace lv::sdk::notifications::Push
