#include "scenes/start_scene.h"

#include "analytics/gameanalytics.h"
#include "platform/render/render.h"

namespace scenes {

void Boot::update() {
    if (loading) return;
    loading = true;
    lv::SceneManager::loadScene(nextScene);
}

void buildStartScene(lv::Scene& scene) {
    scene.create("Main Camera").addComponent<lv::Camera>();
    // Marks itself to survive scene loads when it starts, before the level calls it.
    scene.create("GameAnalytics").addComponent<gameanalytics>();
    scene.create("Boot").addComponent<Boot>();
}

} // namespace scenes
