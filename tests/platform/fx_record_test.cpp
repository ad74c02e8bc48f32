// The particles of a scene of systems, recorded frame by frame: the bytes of every particle (place,
// speed, colour, size, age, lifetime), the counts and the plays match the recording made when the
// systems were first written. A change to how particles are stored or stepped keeps these bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/core.h"
#include "platform/fx/fx.h"
#include "tests/platform/fx_record.h"

using namespace lv;

namespace {

// One system of the scene and what the drive does to it at a frame.
struct Part {
    const char* name;
    // Runs once, before the first step, so the system starts already configured.
    std::function<void(ParticleSystem&)> set;
    // Runs each frame before the engine steps; `frame` counts from 0.
    std::function<void(ParticleSystem&, int frame)> drive;
};

// Built once and returned by reference. The order matters: the test pairs systems with entries by
// index and hashes them in this order, so reordering changes every digest.
const std::vector<Part>& parts() {
    static const std::vector<Part> all = {
        {"burst", [](ParticleSystem&) {},
         [](ParticleSystem& ps, int f) {
             if (f == 0 || f == 40) ps.play();
         }},
        {"rate, lifetime changed, capped",
         [](ParticleSystem& ps) {
             ps.burstCount = 0;
             ps.emissionRate = 90;
             ps.duration = 0.5f;
             ps.loop = true;
             // Left running, 90 a second living 0.9 s would be about 81 alive, so the cap of 40
             // holds emission back. At a lifetime of 0.2 s it would be about 18, under the cap.
             ps.maxParticles = 40;
             ps.lifetime = 0.9f;
         },
         [](ParticleSystem& ps, int f) {
             if (f == 1) ps.play();
             if (f == 20) ps.lifetime = 0.2f; // later ones die before earlier ones
             if (f == 70) ps.lifetime = 0.7f;
             if (f == 190) ps.stop();
         }},
        {"clipping",
         [](ParticleSystem& ps) {
             ps.burstCount = 3;
             ps.maxParticles = 12;
             ps.lifetime = 0.45f;
             ps.duration = 0.05f;
             ps.startSize = 0.035f;
             ps.startSpeed = 1.2f;
             ps.emitAxis = ParticleSystem::EmitAxis::Forward;
         },
         [](ParticleSystem& ps, int f) {
             if (f % 3 == 2) return;
             // Place and colour change before the replay, so each burst differs from the last: at
             // frame 20 x is 0.3, z is -1 and red is 0.
             ps.transform().setLocalPosition(
                 {0.1f * static_cast<float>(f % 17), 0, -0.05f * static_cast<float>(f)});
             ps.startColor = {static_cast<float>(f % 5) / 5.0f, 0.7f, 0.2f, 1};
             ps.stop();
             ps.play();
         }},
        {"sphere, burst loop",
         [](ParticleSystem& ps) {
             ps.gravity = 9;
             ps.spreadAngle = 180;
             ps.startSpeed = 4;
             // Looping with no duration covers a cycle of zero length.
             ps.duration = 0;
             ps.loop = true;
             ps.burstCount = 5;
             ps.lifetime = 1.3f;
         },
         [](ParticleSystem& ps, int f) {
             if (f % 10 == 0) ps.play();
             if (f == 120) ps.spreadAngle = 10;
             // Frame 150 is also a multiple of 10, so play comes first and clear follows in the
             // same frame.
             if (f == 150) ps.clear();
         }},
        {"rate, short cycles",
         [](ParticleSystem& ps) {
             ps.burstCount = 2;
             ps.emissionRate = 250;
             // 250 a second over 0.03 s is 7.5 particles a cycle, not a whole number, besides the
             // burst of 2.
             ps.duration = 0.03f;
             ps.loop = true;
             ps.lifetime = 0.25f;
             ps.startColor = {0.2f, 0.4f, 0.9f, 0.5f};
         },
         [](ParticleSystem& ps, int f) {
             if (f == 5) ps.play();
             // Off for frames 130 to 159, yet still recorded, so the check after 150 frames falls
             // inside the pause.
             if (f == 130) ps.gameObject().setActive(false);
             if (f == 160) ps.gameObject().setActive(true);
         }},
    };
    return all;
}

} // namespace

TEST(FxRecord, ParticlesKeepTheirRecordedBytesFrameByFrame) {
    Engine engine;
    GameObject& parent = engine.createObject("Turning");
    parent.transform().setPosition({1, 2, 3});
    std::vector<ParticleSystem*> systems;
    for (const Part& part : parts()) {
        GameObject& o = engine.createObject(part.name, &parent);
        ParticleSystem& ps = o.addComponent<ParticleSystem>();
        part.set(ps);
        systems.push_back(&ps);
    }
    engine.step(); // started

    fxtest::ParticleRecord record;
    struct Check {
        int frame;
        std::uint64_t digest;
    };
    // The digest is cumulative and checks must ascend by frame. If 60 passes and 150 fails, the
    // first difference lies in frames 60 to 149.
    const std::vector<Check> checks = {
        {60, 9919902060369543928u}, {150, 14714619413024109476u}, {240, 18359028093843037725u}};
    std::size_t next = 0;
    for (int f = 0; f < 240; ++f) {
        // Half speed, a standstill for frames 100 to 103, then 1.7 times, and back to 1 before the
        // second check.
        if (f == 90) Time::setTimeScale(0.5f);
        if (f == 100) Time::setTimeScale(0);
        if (f == 104) Time::setTimeScale(1.7f);
        if (f == 115) Time::setTimeScale(1);
        // The parent turns before the systems are driven and stepped: at frame 10 the angles are
        // 30 and 15 degrees.
        parent.transform().setRotation(
            math::euler(0, static_cast<float>(f) * 3.0f, static_cast<float>(f % 7) * 5.0f));
        for (std::size_t i = 0; i < systems.size(); ++i)
            parts()[i].drive(*systems[i], f);
        engine.step();
        for (const ParticleSystem* ps : systems)
            record.add(*ps);
        if (next < checks.size() && f + 1 == checks[next].frame) {
            EXPECT_EQ(record.digest(), checks[next].digest) << "after frame " << checks[next].frame;
            ++next;
        }
    }
    // A particle counts once for each frame it is alive, so this asks for about 21 a frame over
    // all five systems.
    EXPECT_GT(record.particles(), 5000u) << "the drive keeps particles alive";
}
