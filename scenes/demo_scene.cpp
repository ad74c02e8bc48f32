/*
 * Puts one object in a scene and lets it move itself. Each frame advances an angle and derives the
 * position and heading from it, while a separate timer counts and logs. Starting schedules the
 * timer, and destruction logs the final count and place.
 */
#include "scenes/demo_scene.h"

#include <cmath>
#include <cstdio>

#include "platform/core/log.h"

namespace scenes {

namespace {

// Drives its object round a circle in the ground plane and counts the laps with a repeating timer.
class CircleMover : public lv::Behaviour<CircleMover> {
public:
    float radius = 3.0f;
    float degreesPerSecond = 90.0f;
    int ticks = 0;

    void start() override {
        // Ticks come once a second, so at 90 degrees per second a full lap spans four of them.
        invokeRepeating(&CircleMover::tick, 1.0f, 1.0f);
        lv::Log::info("Demo: mover starts at " + describe(transform().position()));
    }
    void update() override {
        angle += degreesPerSecond * lv::Time::deltaTime();
        float a = angle * lv::math::Deg2Rad;
        // Angle 0 lies on +z and 90 on +x: at radius 3, a quarter lap goes from (0, 0, 3) to (3,
        // 0, 0).
        transform().setPosition({radius * std::sin(a), 0.0f, radius * std::cos(a)});
        transform().setRotation(lv::math::euler(0, angle + 90.0f, 0));
    }
    void onDestroy() override {
        lv::Log::info("Demo: " + std::to_string(ticks) + " timer ticks, mover at " +
                      describe(transform().position()) + " after " + std::to_string(lv::Time::time()) + " s");
    }

private:
    void tick() {
        ++ticks;
        lv::Log::info("Demo: tick " + std::to_string(ticks) + ", heading " +
                      std::to_string(static_cast<int>(std::lround(transform().eulerAngles().y))) +
                      " degrees");
    }
    static std::string describe(const lv::Vec3& p) {
        char text[96];
        std::snprintf(text, sizeof text, "(%.2f, %.2f, %.2f)", p.x, p.y, p.z);
        return text;
    }
    float angle = 0.0f;
};

} // namespace

void buildDemoScene(lv::Scene& scene) {
    lv::GameObject& mover = scene.create("Mover");
    mover.addComponent<CircleMover>();
}

} // namespace scenes
