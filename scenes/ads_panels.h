// The ad controller's object: the controller and its panels (the fetching overlay, the no-internet
// notice, the ad timer with its five-seconds notice) under a UI root of their own, above the scenes'
// UI, so they survive scene loads with it.
#pragma once

#include "platform/core/engine.h"

namespace game {

class GoogleAdMobController;

namespace scenes {

inline constexpr int AdPanelsLayer = 100; // above every scene's UI, under the ads' top layer

GoogleAdMobController& buildAdController(lv::Scene& scene);

} // namespace scenes

} // namespace game
