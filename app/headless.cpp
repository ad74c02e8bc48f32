#include "app/headless.h"

#include <cmath>
#include <cstdio>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "scenes/scene_list.h"

namespace app {

int runHeadless(const Options& options) {
    lv::Engine::Settings settings;
    settings.fixedDeltaTime = options.dt;
    settings.seed = options.seed;
    settings.screenWidth = options.screenWidth;
    settings.screenHeight = options.screenHeight;
    lv::Engine engine(settings);
    scenes::registerScenes(engine.sceneList());

    int scene = options.scene.value_or(0);
    if (scene >= engine.sceneList().count()) {
        std::fprintf(stderr, "lawnvale: --scene %d is not in the scene list (%d scenes)\n", scene,
                     engine.sceneList().count());
        return 2;
    }
    engine.sceneLoaded.push_back([](const lv::SceneInfo& info) {
        lv::Log::info("Scene " + std::to_string(info.buildIndex) + " \"" + info.name + "\" loaded");
    });
    engine.loadScene(scene);

    std::int64_t frames = 0;
    if (options.frames)
        frames = *options.frames;
    else
        frames = static_cast<std::int64_t>(std::llround(options.seconds.value_or(10.0) / options.dt));

    for (std::int64_t i = 0; i < frames && !engine.quitRequested(); ++i)
        engine.step();
    lv::Log::info("Ran " + std::to_string(engine.clock().frameCount) + " frames, " +
                  std::to_string(engine.clock().time) + " s of game time");
    return 0;
}

} // namespace app
