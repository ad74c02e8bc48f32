// The one scene fixture of the tests: an engine, a preferences store in memory made current, a log
// capture, and frame stepping at the engine's fixed step. A test builds the objects it needs on
// engine, or boots the build's scenes with boot().
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"
#include "platform/sdk/sdk.h"
#include "scenes/scene_list.h"

namespace lvtest {

struct SceneFixture {
    // prepare writes the store before anything reads it.
    explicit SceneFixture(void (*prepare)(lv::PrefsStore&) = [](lv::PrefsStore&) {}) {
        prepare(*store);
        lv::Prefs::setCurrent(store.get());
        lv::sdk::open(engine, {}); // the outside services afresh, events only
    }
    ~SceneFixture() {
        lv::sdk::close();
        lv::Prefs::setCurrent(nullptr);
    }
    SceneFixture(const SceneFixture&) = delete;
    SceneFixture& operator=(const SceneFixture&) = delete;

    // The build's scenes, from the start scene into the scene at index: the start scene hands over
    // to 1 as in a run without a player (its timed start, then the splash ad to its end), within a
    // minute of game time.
    void boot(const scenes::LevelSettings& level, int index = 1) {
        scenes::registerScenes(engine.sceneList(), level);
        engine.loadScene(0);
        engine.step();
        while (engine.activeScene().buildIndex == 0 && engine.clock().time < 60)
            engine.step();
        if (index != 1) load(index);
    }
    void load(int index) {
        engine.loadScene(index);
        engine.run(2); // loads, starts, runs a frame
    }

    void frames(int n) { engine.run(n); }
    void wait(double seconds) {
        engine.run(static_cast<int>(std::lround(seconds / engine.clock().fixedDeltaTime)));
    }

    // Any live object by name, shown or hidden.
    lv::GameObject* named(const std::string& name) const {
        for (lv::GameObject* o : engine.objects())
            if (o->name == name) return o;
        return nullptr;
    }

    std::unique_ptr<lv::PrefsStore> store = lv::PrefsStore::inMemory();
    lv::LogCapture log;
    lv::Engine engine;
};

} // namespace lvtest
