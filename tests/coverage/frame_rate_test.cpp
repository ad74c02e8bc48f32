// Mowing that depends on the path, not on the frame rate: the same drive over the level's field mows
// the same share of it at 20, 30, 60 and 120 frames a second.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "coverage/PercentageChecker.h"
#include "coverage/PositionPainter.h"
#include "platform/core/log.h"
#include "scenes/level_scene.h"
#include "tests/support/scene_fixture.h"

namespace {

struct Leg {
    lv::Vec2 direction;
    float metres;
};

// The share the drive mows: the mower is placed at start inside the field, painting starts there,
// and it drives the legs at rate frames a second, pushing the stick as a finger does.
float mowedShare(int rate, lv::Vec2 start, const std::vector<Leg>& legs, std::string& trace) {
    lvtest::SceneFixture g;
    g.boot(scenes::LevelSettings{});
    lv::Transform& truck = g.named("Truck")->transform();
    truck.setPosition({start.x, truck.position().y, start.y});
    g.frames(2); // in the patch, then its first stamp
    const PercentageChecker& checker =
        *lv::Ref<PercentageChecker>(g.engine.findObjectOfType<PercentageChecker>());
    EXPECT_TRUE(g.named("Truck")->getComponent<PositionPainter>()->_isPainting);
    const float before = checker.percentage;

    g.engine.clock().fixedDeltaTime = 1.0 / rate;
    lv::Vec2 at = start;
    for (const Leg& leg : legs) {
        const lv::Vec2 goal = at + leg.direction * leg.metres;
        for (int frame = 0; frame < 10 * rate; ++frame) {
            const lv::Vec2 now(truck.position().x, truck.position().z);
            if (glm::dot(goal - now, leg.direction) <= 1e-4f) break;
            g.push(leg.direction);
        }
        at = goal;
    }
    g.release();
    g.frames(2);
    const lv::Vec2 end(truck.position().x, truck.position().z);
    trace = std::to_string(rate) + " frames a second: ends at " + std::to_string(end.x) + ", " +
            std::to_string(end.y) + ", mowed " + std::to_string((checker.percentage - before) * 100) + " %";
    EXPECT_LT(glm::distance(end, at), 2.5f / static_cast<float>(rate) + 1e-3f) << trace;
    EXPECT_EQ(g.log.count(lv::LogLevel::Error), 0);
    return checker.percentage - before;
}

TEST(MowingFrameRate, TheSameDriveMowsTheSameShareAtEveryFrameRate) {
    const std::vector<Leg> legs = {{{0, 1}, 3.5f}, {{1, 0}, 3.5f}};
    std::vector<float> shares;
    std::string traces;
    for (int rate : {20, 30, 60, 120}) {
        std::string trace;
        shares.push_back(mowedShare(rate, {3, 1.5f}, legs, trace));
        traces += trace + "\n";
    }
    const auto [low, high] = std::minmax_element(shares.begin(), shares.end());
    EXPECT_GT(*low, 0.02f) << traces;
    EXPECT_LT((*high - *low) / *low, 0.01f) << traces;
}

} // namespace
