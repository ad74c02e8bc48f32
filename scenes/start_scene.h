// The start scene (build index 0): the title screen with its Play control, loading bar and tap hint,
// the loading screen shown while the splash ad is fetched, and the services that survive every
// scene load (made here, once).
#pragma once

#include "platform/core/core.h"

namespace game {

class start;
class progres;

namespace scenes {

inline constexpr const char* StartSceneName = "Start";

// The scene's events: the loading bar fills from launch; flashad at once, loadingtitl when the bar
// is full, and, while the start timer is on (a run without a player), starting a short wait after
// launch unless Play was pressed by then.
class StartTimeline : public lv::Behaviour<StartTimeline> {
public:
    static constexpr float BarSeconds = 1.5f;  // the loading bar's fill
    static constexpr float AutoStartDelay = 2; // seconds before starting without a player

    lv::Ref<game::start> flow;
    lv::Ref<progres> bar;

    void start() override;

private:
    void autoStart();
};

// Whether the start screen's timer starts the game: on in runs without a player (headless, scripts,
// the autopilot), off for a player in the window, who presses Play. On until the host says otherwise;
// start screens that start afterwards follow it.
void setStartTimer(bool on);
bool startTimer();

// Makes the services that survive scene loads, each only when none is alive: the ad controller and
// its panels, the progression analytics facade. A reloaded start scene makes none again.
void createSurvivingServices(lv::Scene& scene);

void buildStartScene(lv::Scene& scene);

} // namespace scenes

} // namespace game
