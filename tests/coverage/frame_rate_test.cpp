// Mowing that depends on the path, not on the frame rate: the same drive over the level's field mows
// the same share of it and cuts the same grass items at 4, 20, 30, 60 and 120 frames a second.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fmt/format.h>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "coverage/GrassPatchActivator.h"
#include "coverage/PercentageChecker.h"
#include "coverage/PositionPainter.h"
#include "gameplay/Cutter.h"
#include "platform/core/log.h"
#include "scenes/level_scene.h"
#include "tests/support/scene_fixture.h"

using namespace game;

namespace {

struct Leg {
    lv::Vec2 direction;
    float metres; // a whole number of frames' drives at every rate
};

struct Drive {
    float mowed = 0;                                 // share of the field
    float cut = 0;                                   // grass items of both kinds
    std::int64_t wholeChecks = 0, wholeCompares = 0; // the checker's and the patch's, while driving
    std::string trace;
};

// The mower is placed at start inside the field, where painting starts, and drives the legs at rate
// frames a second, pushing the stick as a finger does.
Drive drive(int rate, lv::Vec2 start, const std::vector<Leg>& legs) {
    lvtest::SceneFixture g;
    g.boot(scenes::LevelSettings{});
    lv::Transform& truck = g.named("Truck")->transform();
    truck.setPosition({start.x, truck.position().y, start.y});
    g.frames(2); // in the patch, then its first stamp
    const PercentageChecker& checker =
        *lv::Ref<PercentageChecker>(g.engine.findObjectOfType<PercentageChecker>());
    const Cutter& cutter = *Cutter::Instance;
    EXPECT_TRUE(g.named("Truck")->getComponent<PositionPainter>()->_isPainting);
    const float mowedBefore = checker.percentage;
    const float cutBefore = cutter.percentageVal + cutter.percentageVal1;
    const GrassPatchActivator& patch =
        *lv::Ref<GrassPatchActivator>(g.engine.findObjectOfType<GrassPatchActivator>());
    const std::int64_t checksBefore = checker.wholeMaskPasses(), comparesBefore = patch.wholeMaskPasses();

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
    Drive d{checker.percentage - mowedBefore, cutter.percentageVal + cutter.percentageVal1 - cutBefore,
            checker.wholeMaskPasses() - checksBefore, patch.wholeMaskPasses() - comparesBefore, ""};
    const lv::Vec2 end(truck.position().x, truck.position().z);
    d.trace = fmt::format("{} frames a second: ends at {:f}, {:f}, mowed {:f} %, cut {} items", rate, end.x,
                          end.y, d.mowed * 100, static_cast<int>(d.cut));
    EXPECT_LT(glm::distance(end, at), 1e-3f) << d.trace;
    EXPECT_EQ(g.log.count(lv::LogLevel::Error), 0);
    EXPECT_EQ(g.log.count(lv::LogLevel::Warning), 0) << d.trace;
    return d;
}

TEST(MowingFrameRate, TheSameDriveMowsAndCutsTheSameAtEveryFrameRate) {
    const std::vector<Leg> legs = {{{0, 1}, 3.75f}, {{1, 0}, 3.75f}};
    std::vector<Drive> drives;
    std::string traces;
    for (int rate : {4, 20, 30, 60, 120}) {
        drives.push_back(drive(rate, {3, 1.5f}, legs));
        traces += drives.back().trace + "\n";
    }
    const auto [low, high] = std::minmax_element(
        drives.begin(), drives.end(), [](const Drive& a, const Drive& b) { return a.mowed < b.mowed; });
    EXPECT_GT(low->mowed, 0.02f) << traces;
    EXPECT_LT((high->mowed - low->mowed) / low->mowed, 0.01f) << traces;
    for (const Drive& d : drives) {
        EXPECT_EQ(d.cut, drives.front().cut) << traces;
        // However many stamps a frame makes, the measures keep to the rectangle they changed (but the
        // patch's first comparison with its copy).
        EXPECT_EQ(d.wholeChecks, 0) << d.trace;
        EXPECT_LE(d.wholeCompares, 1) << d.trace;
    }
    EXPECT_GT(drives.front().cut, 20) << traces;
}

} // namespace
