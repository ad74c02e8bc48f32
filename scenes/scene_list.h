// The build's scene list.
#pragma once

#include "platform/core/engine.h"
#include "scenes/level_scene.h"

namespace game::scenes {

// Adds every scene of the build, in build-index order, and registers the scenes' named actions:
// 0 "Start" (the start screen), 1 "Level", 2 "Shop" (the skin shop), 3 "GoogleUmpScene" (the consent
// screen, loaded by name). A field mowed past 95 % loads the next build
// index that holds a level, wrapping to 1: with one level scene, a fresh level (a new random look,
// the same level number), never the shop.
void registerScenes(lv::SceneList& list);
// The same with a level built from settings (benchmarks and tests size the field).
void registerScenes(lv::SceneList& list, const LevelSettings& level);

} // namespace game::scenes
