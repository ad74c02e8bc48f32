// The one scene fixture of the tests: an engine, a preferences store in memory made current, a log
// capture, and frame stepping at the engine's fixed step; the immediate-mode controls are cleared
// when it ends. A test builds the objects it needs on engine, or boots the build's scenes with boot().
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/math/math.h"
#include "platform/prefs/prefs.h"
#include "platform/prefs/sync_system.h"
#include "platform/sdk/sdk.h"
#include "platform/ui/immediate.h"
#include "scenes/scene_list.h"
#include "scenes/service_settings.h"

namespace lvtest {

struct SceneFixture {
    // prepare writes the store before anything reads it.
    explicit SceneFixture(void (*prepare)(lv::PrefsStore&) = [](lv::PrefsStore&) {}) {
        prepare(*store);
        lv::Prefs::setCurrent(store.get());
        (void)engine.system<lv::PrefsSyncSystem>(); // as the host installs it
        // The outside services afresh with the game's settings, as the host opens them; events only.
        lv::sdk::OpenSettings services;
        services.defaults = game::scenes::serviceDefaults();
        services.appName = game::scenes::AppName;
        lv::sdk::open(engine, services);
    }
    ~SceneFixture() {
        lv::immediate::reset(); // a later test's renderer would draw the controls laid out here
        lv::sdk::close();
        lv::Prefs::setCurrent(nullptr);
    }
    SceneFixture(const SceneFixture&) = delete;
    SceneFixture& operator=(const SceneFixture&) = delete;

    // The build's scenes, from the start scene into the scene at index: the start scene hands over
    // to 1 as in a run without a player (its timed start, then the splash ad to its end), within a
    // minute of game time.
    void boot(const game::scenes::LevelSettings& level, int index = 1) {
        game::scenes::registerScenes(engine.sceneList(), level);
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

    // The finger on the joystick: pushes the stick toward a world direction (x, z) for one frame (the
    // first push touches down at the stick's base), and lifts it.
    void push(lv::Vec2 direction) {
        if (!touching) {
            engine.input().pointerDown(StickBase);
            touching = true;
        } else {
            engine.input().pointerMove(StickBase + glm::normalize(direction) * 60.0f);
        }
        engine.step();
    }
    void release() {
        if (touching) engine.input().pointerUp();
        touching = false;
    }

    // Any live object by name, shown or hidden.
    lv::GameObject* named(const std::string& name) const {
        for (lv::GameObject* o : engine.objects())
            if (o->name == name) return o;
        return nullptr;
    }

    static constexpr lv::Vec2 StickBase{270, 240}; // screen pixels, on the field under the HUD
    bool touching = false;
    std::unique_ptr<lv::PrefsStore> store = lv::PrefsStore::inMemory();
    lv::LogCapture log;
    lv::Engine engine;
};

} // namespace lvtest
