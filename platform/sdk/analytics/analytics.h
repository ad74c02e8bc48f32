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

// Where both services write their JSON lines: <dir>/analytics.jsonl. Without a folder they only send
// events. Set by the host.
void setAnalyticsFolder(const std::filesystem::path& dir);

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

enum class DependencyStatus { Available, UnavailableDisabled, UnavailableInvalid, UnavailableMissing,
                              UnavailablePermission, UnavailableUpdating, UnavailableOther };
const char* dependencyStatusName(DependencyStatus status);

// The status the next dependency check reports (Available unless a test or a flag says otherwise).
void setDependencyResult(DependencyStatus status);
// Runs the check on a worker thread, then the continuation there.
void checkAndFixDependenciesAsync(std::function<void(DependencyStatus)> continuation);
// Waits for every check started so far (tests and shutdown).
void waitForPendingChecks();

void setAnalyticsCollectionEnabled(bool enabled);
void setUserProperty(std::string_view name, std::string_view value);
void logEvent(std::string_view name, const std::vector<Parameter>& parameters = {});
} // namespace EventAnalytics

namespace ProgressionAnalytics {
enum class Status { Start, Complete, Fail };
const char* statusName(Status status); // "Start", "Complete", "Fail"

void initialize();
bool initialized();
void addProgressionEvent(Status status, std::string_view progression);
void setCustomDimension01(std::string_view value);
void subscribeAdRevenue(std::string_view network); // the mediation network's revenue reports
} // namespace ProgressionAnalytics

} // namespace lv::sdk
