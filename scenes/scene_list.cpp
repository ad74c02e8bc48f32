/*
 * Fills the scene list, where the order of the add calls gives each scene its build index.
 */
#include "scenes/scene_list.h"

#include "coverage/Materials.h"
#include "scenes/actions.h"
#include "scenes/consent_scene.h"
#include "scenes/shop_scene.h"
#include "scenes/sounds.h"
#include "scenes/start_scene.h"

namespace game::scenes {

void registerScenes(lv::SceneList& list) {
    registerScenes(list, LevelSettings{});
}

void registerScenes(lv::SceneList& list, const LevelSettings& level) {
    sounds::registerSounds();
    registerFieldShader();
    list.add(StartSceneName, buildStartScene);
    // The lambda holds its own copy of level, since the builder can run after the caller's
    // settings are gone.
    list.add(LevelSceneName, [level](lv::Scene& scene) { buildLevelScene(scene, level); });
    list.add(ShopSceneName, buildShopScene);
    list.add(ConsentSceneName, buildConsentScene);
    registerActions();
}

} // namespace game::scenes
