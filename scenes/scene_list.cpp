#include "scenes/scene_list.h"

#include "scenes/demo_scene.h"

namespace scenes {

void registerScenes(lv::SceneList& list) {
    list.add(kDemoSceneName, buildDemoScene);
}

} // namespace scenes
