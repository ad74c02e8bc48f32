// The build's scene list.
#pragma once

#include "platform/core/engine.h"

namespace scenes {

// Adds every scene of the build, in build-index order.
void registerScenes(lv::SceneList& list);

} // namespace scenes
