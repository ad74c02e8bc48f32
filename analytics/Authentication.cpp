/*
 * Turns calls from the game into analytics events, with small helpers that build the typed
 * parameters. start launches a dependency check whose continuation, on a worker thread, switches
 * collection on and sets firebaseInitialized. Level results are sent in two ways: OnLevelFailed
 * and OnLevelComplete go out as search events through OnSelectLevel, while LogLevelFail and
 * LogLevelSuccess send events of their own with attempts, time and hint.
 */
#include "analytics/Authentication.h"

#include <cstdint>
#include <string>
#include <vector>

namespace game {

namespace EventAnalytics = lv::sdk::EventAnalytics;
using lv::sdk::Parameter;

namespace {

// Fixes the type that reaches Parameter: an int argument is widened to 64 bits here, so callers
// need no cast.
Parameter integer(std::string name, std::int64_t value) {
    return {std::move(name), value};
}
// A float argument is widened to double with its rounding kept, so 0.4f is sent as about
// 0.400000006.
Parameter decimal(std::string name, double value) {
    return {std::move(name), value};
}
Parameter text(std::string name, std::string value) {
    return {std::move(name), std::move(value)};
}

// Shared by success and failure so that both events carry the same four parameters and can be
// compared. Two attempts in 40 seconds with a hint are sent as 2, 40 and 1; without a hint the
// last is 0.
void logLevelResult(const char* event, std::string levelName, int attempts, int elapsed, bool hintUsed) {
    EventAnalytics::logEvent(event, {text(EventAnalytics::ParameterLevelName, std::move(levelName)),
                                     integer(Authentication::PARAM_NUMBER_OF_ATTEMPTS, attempts),
                                     integer(Authentication::PARAM_ELAPSED_TIME_SEC, elapsed),
                                     integer(Authentication::PARAM_HINT_USED, hintUsed ? 1 : 0)});
}

} // namespace

// Blocks until a running check has ended. Its continuation holds a plain this and would otherwise
// set firebaseInitialized on a destroyed object.
Authentication::~Authentication() {
    // The dependency check's continuation refers to this facade.
    EventAnalytics::waitForPendingChecks();
}

void Authentication::start() {
    instance = *this;
    // Runs on a worker thread: only the SDK and the log.
    EventAnalytics::checkAndFixDependenciesAsync([this](EventAnalytics::DependencyStatus status) {
        // Any other status is logged and leaves collection and the flag as they were; no second
        // check is started here.
        if (status == EventAnalytics::DependencyStatus::Available) {
            InitializeFirebase();
        } else {
            lv::Log::error(std::string("Could not resolve all Firebase dependencies: ") +
                           EventAnalytics::dependencyStatusName(status));
        }
    });
}

// Called from the check's continuation, so the limit to SDK and log calls holds here too. The flag
// is set last, after collection is on and the user property has been handed over.
void Authentication::InitializeFirebase() {
    lv::Log::info("Enabling data collection.");
    EventAnalytics::setAnalyticsCollectionEnabled(true);
    lv::Log::info("Set user properties.");
    EventAnalytics::setUserProperty(EventAnalytics::UserPropertySignUpMethod, "Google");
    firebaseInitialized = true;
}

void Authentication::setPro() {
    EventAnalytics::setUserProperty("name", "qorv");
    EventAnalytics::setUserProperty("gender", "male");
}

// The caller's text becomes the event's name here, whereas OnSelectLevel sends its text as a
// parameter value under a fixed name.
void Authentication::FirebaseRetry(std::string myEvent) {
    lv::Log::info("Logging a login event.");
    EventAnalytics::logEvent(myEvent);
}

void Authentication::FirebaseLevelUp() {
    lv::Log::info("Logging a login event.");
    EventAnalytics::logEvent(EventAnalytics::EventLevelUp);
}

// Sends two separate events, both with constant values that do not come from the game's state.
void Authentication::AnalyticsScore() {
    lv::Log::info("Logging a post-score event.");
    EventAnalytics::logEvent(EventAnalytics::EventPostScore, {integer(EventAnalytics::ParameterScore, 42)});
    EventAnalytics::logEvent("custom_progress_event", {decimal("percent", 0.4f)});
}

void Authentication::AnalyticsGroupJoin() {
    lv::Log::info("Logging a group join event.");
    EventAnalytics::logEvent(EventAnalytics::EventJoinGroup,
                             {text(EventAnalytics::ParameterGroupId, "spoon_welders")});
}

// Uses the same event name as FirebaseLevelUp, which sends it without parameters, so a count by
// name takes in both.
void Authentication::AnalyticsLevelUp() {
    lv::Log::info("Logging a level up event.");
    EventAnalytics::logEvent(EventAnalytics::EventLevelUp,
                             {integer(EventAnalytics::ParameterLevel, 5),
                              text(EventAnalytics::ParameterCharacter, "mrspoon"),
                              decimal("hit_accuracy", 3.14f)});
}

void Authentication::Network() {
    lv::Log::info(EventAnalytics::ParameterSource);
}

void Authentication::AnalyticsProgress() {
    lv::Log::info("Logging a progress event.");
    EventAnalytics::logEvent("progress", {decimal("percent", 0.4f)});
}

// The event name stays the search event whatever the text is; the text travels as the search term,
// and that term is what tells one call from another.
void Authentication::OnSelectLevel(std::string myEvent) {
    EventAnalytics::logEvent(EventAnalytics::EventSearch,
                             {text(EventAnalytics::ParameterSearchTerm, std::move(myEvent))});
}

// Arrives as a search event with LEVELFAIL as its term, so it has to be looked for there and not
// under EVENT_LEVEL_FAIL, which LogLevelFail sends.
void Authentication::OnLevelFailed() {
    OnSelectLevel(LEVELFAIL);
}

void Authentication::OnLevelComplete() {
    OnSelectLevel(LEVELCOMPLETE);
}

void Authentication::LogGameStart() {
    EventAnalytics::logEvent(EVENT_GAME_START);
}

void Authentication::LogLevelStart(std::string levelName) {
    EventAnalytics::logEvent(EventAnalytics::EventLevelStart,
                             {text(EventAnalytics::ParameterLevelName, std::move(levelName))});
}

void Authentication::LogLevelWrongAnswer(std::string levelName) {
    EventAnalytics::logEvent(EVENT_LEVEL_WRONG_ANSWER,
                             {text(EventAnalytics::ParameterLevelName, std::move(levelName))});
}

// Carries the ad unit under the same parameter as LogAdRewardImpression, so prompts and
// impressions can be set against each other for one unit.
void Authentication::LogAdRewardPrompt(std::string adUnitId) {
    EventAnalytics::logEvent(EVENT_AD_REWARD_PROMPT, {text(PARAM_AD_UNIT_ID, std::move(adUnitId))});
}

void Authentication::LogAdRewardImpression(std::string adUnitId) {
    EventAnalytics::logEvent(EVENT_AD_REWARD_IMPRESSION, {text(PARAM_AD_UNIT_ID, std::move(adUnitId))});
}

// Attempts and seconds are neighbouring ints, so swapped arguments would compile and be logged
// under each other's names. The same goes for LogLevelFail.
void Authentication::LogLevelSuccess(std::string levelName, int numberOfAttemps, int elapsedTimeInSec,
                                     bool hintUsed) {
    logLevelResult(EVENT_LEVEL_SUCCESS, std::move(levelName), numberOfAttemps, elapsedTimeInSec, hintUsed);
}

void Authentication::LogLevelFail(std::string levelName, int numberOfAttempts, int elapsedTimeInSec,
                                  bool hintUsed) {
    logLevelResult(EVENT_LEVEL_FAIL, std::move(levelName), numberOfAttempts, elapsedTimeInSec, hintUsed);
}

void Authentication::LogGameComplete(int numberOfCorrectAnswers) {
    EventAnalytics::logEvent(EVENT_GAME_COMPLETE,
                             {integer(PARAM_NUMBER_OF_CORRECT_ANSWERS, numberOfCorrectAnswers)});
}

} // namespace game
