// Facade of the event analytics service: level results and the events the scene's controls send.
#pragma once

#include <string>

#include "platform/core/core.h"
#include "platform/sdk/analytics/analytics.h"

namespace game {

// Names the events, parameters and screens of play analytics and declares the calls that report
// them. The static Log functions take all their data as arguments and can be called without an
// object, while the other methods need the component itself, which the shared reference can hold.
// A dependency check may still be running on a worker thread when the component is destroyed, so
// the destructor waits for it and the flag which that thread writes outlives the write.
class Authentication : public lv::Behaviour<Authentication> {
public:
    static constexpr const char* EVENT_AD_REWARD_PROMPT = "ad_reward_prompt";
    static constexpr const char* EVENT_AD_REWARD_IMPRESSION = "ad_reward_impression";
    // The text differs from the constant's name: this is "Grass_fail", not "level_fail", and the
    // success event follows the same pattern.
    static constexpr const char* EVENT_LEVEL_FAIL = "Grass_fail";
    static constexpr const char* EVENT_LEVEL_SUCCESS = "Grass_success";
    static constexpr const char* EVENT_LEVEL_WRONG_ANSWER = "level_wrong_answer";
    static constexpr const char* EVENT_GAME_START = "game_start";
    static constexpr const char* EVENT_GAME_COMPLETE = "game_complete";
    static constexpr const char* PARAM_AD_UNIT_ID = "ad_unit_id";
    static constexpr const char* PARAM_ELAPSED_TIME_SEC = "elapsed_time_sec";
    static constexpr const char* PARAM_HINT_USED = "hint_used";
    static constexpr const char* PARAM_NUMBER_OF_ATTEMPTS = "number_of_attempts";
    static constexpr const char* PARAM_NUMBER_OF_CORRECT_ANSWERS = "number_of_correct_answers";
    static constexpr const char* SCREEN_MAIN = "main";
    static constexpr const char* SCREEN_GAME = "game";

    static inline lv::Ref<Authentication> instance;

private:
    // Starts as unavailable, so the service doesn't read as ready before a check has stored its
    // result.
    lv::sdk::EventAnalytics::DependencyStatus dependencyStatus =
        lv::sdk::EventAnalytics::DependencyStatus::UnavailableOther;

protected:
    bool firebaseInitialized = false; // written by the worker thread only

public:
    int id = 0;
    std::string LEVELSELECT = "LevelSelect";
    std::string LEVELFAIL = "LevelFail";
    std::string LEVELCOMPLETE = "LevelComplete";

    Authentication() = default;
    Authentication(const Authentication&) = default;
    ~Authentication() override; // waits for a dependency check still running

    void start() override;

    void setPro();
    void FirebaseRetry(std::string myEvent);
    void FirebaseLevelUp();
    void AnalyticsScore();
    void AnalyticsGroupJoin();
    void AnalyticsLevelUp();
    void Network();
    void AnalyticsProgress();
    void OnSelectLevel(std::string myEvent);
    void OnLevelFailed();
    void OnLevelComplete();

    static void LogGameStart();
    static void LogLevelStart(std::string levelName);
    static void LogLevelWrongAnswer(std::string levelName);
    static void LogAdRewardPrompt(std::string adUnitId);
    static void LogAdRewardImpression(std::string adUnitId);
    // Attempts come before seconds, and both are int, so swapped arguments still compile: ("5", 2,
    // 45, false) means two attempts and 45 seconds without a hint.
    static void LogLevelSuccess(std::string levelName, int numberOfAttemps, int elapsedTimeInSec,
                                bool hintUsed);
    static void LogLevelFail(std::string levelName, int numberOfAttempts, int elapsedTimeInSec,
                             bool hintUsed);
    static void LogGameComplete(int numberOfCorrectAnswers);

private:
    void InitializeFirebase();
};

} // namespace game
