// A small scene that shows the engine at work: an object driven round a circle and a timer.
#pragma once

#include "platform/core/engine.h"

namespace scenes {

inline constexpr const char* kDemoSceneName = "Demo";
void buildDemoScene(lv::Scene& scene);

} // namespace scenes
