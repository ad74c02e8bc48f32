// The start scene (build index 0): the title screen with its Play control, loading bar and tap hint,
// the loading screen shown while the splash ad is fetched, and the services that survive every
// scene load (made here, once).
#pragma once

#include "platform/core/core.h"

class start;
class progres;

namespace scenes {

inline constexpr const char* StartSceneName = "Start";

// The scene's events: the loading bar fills from launch; flashad at once, loadingtitl when the bar
// is full, and, in a run without a player, starting a short wait after launch unless Play was
// pressed by then. A player in the window presses Play.
class StartTimeline : public lv::Behaviour<StartTimeline> {
public:
    static constexpr float BarSeconds = 1.5f;  // the loading bar's fill
    static constexpr float AutoStartDelay = 2; // seconds before starting without a player

    lv::Ref<::start> flow;
    lv::Ref<progres> bar;

    void start() override;

private:
    void autoStart();
};

// Whether a player plays the run (the window without a script or the autopilot): the start screen then
// waits for Play. Off until the host says so; start screens built afterwards follow it.
void setPlayerPresent(bool present);
bool playerPresent();

// Makes the services that survive scene loads, each only when none is alive: the ad controller and
// its panels, the progression analytics facade. A reloaded start scene makes none again.
void createSurvivingServices(lv::Scene& scene);

void buildStartScene(lv::Scene& scene);

} // namespace scenes
