// A bare scene for the front-end components: an engine stepping a fixed frame, preferences in memory
// and the log captured. Objects are made in the test; templates through scene().
#pragma once

#include <memory>
#include <string>

#include "platform/core/core.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/ui.h"

namespace fronttest {

struct FrontRig {
    explicit FrontRig(double frame = 1.0 / 60) : engine(settings(frame)), scene_(engine, {}) {
        lv::Prefs::setCurrent(store.get());
    }
    ~FrontRig() { lv::Prefs::setCurrent(nullptr); }
    FrontRig(const FrontRig&) = delete;
    FrontRig& operator=(const FrontRig&) = delete;

    lv::GameObject& object(const std::string& name, lv::GameObject* parent = nullptr) {
        return engine.createObject(name, parent);
    }
    lv::GameObject& templateObject(const std::string& name) { return scene_.createTemplate(name); }
    lv::Text& text(const std::string& name) { return object(name).addComponent<lv::Text>(); }
    lv::Image& filledImage(const std::string& name, float fill) {
        lv::Image& image = object(name).addComponent<lv::Image>();
        image.filled = true;
        image.setFillAmount(fill);
        return image;
    }
    void frame() { engine.step(); }
    void frames(int n) { engine.run(n); }
    float frameTime() const { return static_cast<float>(engine.clock().fixedDeltaTime); }

    std::unique_ptr<lv::PrefsStore> store = lv::PrefsStore::inMemory();
    lv::LogCapture log;
    lv::Engine engine;

private:
    static lv::Engine::Settings settings(double frame) {
        lv::Engine::Settings s;
        s.fixedDeltaTime = frame;
        return s;
    }
    lv::Scene scene_;
};

} // namespace fronttest
