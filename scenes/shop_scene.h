// The skin shop: the selected model on a turntable under its own camera and light, a tile for every
// skin with its lock, the selection frame, the money, the pop-ups of the score skins, and the ways
// back to the level.
#pragma once

#include "platform/core/engine.h"

namespace game::scenes {

inline constexpr const char* ShopSceneName = "Shop";

void buildShopScene(lv::Scene& scene);

} // namespace game::scenes
