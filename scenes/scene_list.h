// The build's scene list.
#pragma once

#include "platform/core/engine.h"
#include "scenes/level_scene.h"

namespace scenes {

// Adds every scene of the build, in build-index order, and registers the scenes' named actions:
// 0 "Start" (boot), 1 "Level". The level is the last scene: a field mowed past 95 % loads the next
// build index, which wraps to 1, so it loads a fresh level (a new random look, the same level number).
// A scene added after the level changes that: the mowed field would load it instead.
void registerScenes(lv::SceneList& list);
// The same with a level built from settings (benchmarks and tests size the field).
void registerScenes(lv::SceneList& list, const LevelSettings& level);

} // namespace scenes
