// Local layers for the game's two analytics services. Neither sends anything anywhere: every call is
// appended as one JSON line to a file in the data folder and sent to the event stream ("analytics").
//
// - EventAnalytics: named events with typed parameters (text, 64-bit integer, double), user
//   properties, a collection switch and an asynchronous dependency check whose continuation runs on
//   a worker thread.
// - ProgressionAnalytics: progression events (start, complete, fail) with a name, custom dimension 1,
//   and a subscription to ad-revenue reports.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lv::sdk {

struct Service;

// Where both services write their JSON lines: <dir>/analytics.jsonl. Without a folder they only send
// events. Set by the host.
// A folder that cannot be written gives one error line; the calls then only send events.
//
// Each call is one JSON object, in the file and as the fields of an "analytics" event, with its fields
// in this order: "service" ("events" or "progression"), "call" (the operation's name), then as the call
// has them: "name" (event, user property, progression, dimension value or network), "value" (of a
// user property), "enabled" (of the collection switch), "parameters" (a list of [name, value] pairs in
// order, values typed text, integer or double) and "status" (of a progression event, or of a
// dependency check: "checkAndFixDependencies", sent from the worker thread before the continuation).
void setAnalyticsFolder(const std::filesystem::path& dir);
// Back to the start: no folder, checks joined, dependency result Available, collection on, the
// progression service not initialised. For tests.
void resetAnalytics();

struct Parameter {
    std::string name;
    std::variant<std::string, std::int64_t, double> value;
};

namespace EventAnalytics {
// Standard names, as the service defines them.
inline constexpr const char* EventLevelUp = "level_up";
inline constexpr const char* EventPostScore = "post_score";
inline constexpr const char* EventJoinGroup = "join_group";
inline constexpr const char* EventSearch = "search";
inline constexpr const char* EventLevelStart = "level_start";
inline constexpr const char* ParameterScore = "score";
inline constexpr const char* ParameterGroupId = "group_id";
inline constexpr const char* ParameterLevel = "level";
inline constexpr const char* ParameterCharacter = "character";
inline constexpr const char* ParameterSource = "source";
inline constexpr const char* ParameterSearchTerm = "search_term";
inline constexpr const char* ParameterLevelName = "level_name";
inline constexpr const char* UserPropertySignUpMethod = "sign_up_method";

enum class DependencyStatus {
    Available,
    UnavailableDisabled,
    UnavailableInvalid,
    UnavailableMissing,
    UnavailablePermission,
    UnavailableUpdating,
    UnavailableOther
};
const char* dependencyStatusName(DependencyStatus status);

// The status the next dependency check reports (Available unless a test or a flag says otherwise).
void setDependencyResult(DependencyStatus status);
// Runs the check on a worker thread (a std::thread), then the continuation there with the status
// set by setDependencyResult when the check was asked for. An exception from the continuation is
// logged as an error line.
void checkAndFixDependenciesAsync(std::function<void(DependencyStatus)> continuation);
// Waits for every check started so far, and those they start (tests and shutdown).
void waitForPendingChecks();

void setAnalyticsCollectionEnabled(bool enabled);
bool analyticsCollectionEnabled(); // on until switched off
void setUserProperty(std::string_view name, std::string_view value);
void logEvent(std::string_view name, const std::vector<Parameter>& parameters = {});

const Service& service(); // the service's row: its option analytics.dependency
} // namespace EventAnalytics

namespace ProgressionAnalytics {
enum class Status { Start, Complete, Fail };
const char* statusName(Status status); // "Start", "Complete", "Fail"

void initialize();
bool initialized();
void addProgressionEvent(Status status, std::string_view progression);
void setCustomDimension01(std::string_view value);
void subscribeAdRevenue(std::string_view network); // the mediation network's revenue reports

const Service& service(); // the service's row
} // namespace ProgressionAnalytics

} // namespace lv::sdk
