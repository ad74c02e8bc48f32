// The consent scene "GoogleUmpScene", loaded by name: a question about personalised ads and two
// answers; each answer goes back to the scene that opened it.
#pragma once

#include "platform/core/engine.h"

namespace game::scenes {

inline constexpr const char* ConsentSceneName = "GoogleUmpScene";

void buildConsentScene(lv::Scene& scene);

} // namespace game::scenes
