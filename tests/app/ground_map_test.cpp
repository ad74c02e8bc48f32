#include "app/autopilot/ground_map.h"

#include <gtest/gtest.h>

namespace {

using app::GroundMap;
using app::Rect;
using lv::Vec2;

// Two islands joined by a bridge 2 wide, over water that covers everything 0.3 below the ground.
GroundMap islands(float clearance) {
    const std::vector<GroundMap::Area> ground = {
        {{{0, 0}, {10, 8}}, 0},       // the field
        {{{4, -3.5f}, {6, 0.2f}}, 0}, // the bridge
        {{{1, -9}, {9, -3.2f}}, 0},   // the platform
    };
    const std::vector<GroundMap::Area> water = {{{{-20, -30}, {30, 30}}, -0.3f}};
    return GroundMap(ground, water, clearance);
}

// Every leg of a route is clear and it ends at the goal.
void expectDrivable(const GroundMap& map, Vec2 from, const std::vector<Vec2>& route, Vec2 to) {
    ASSERT_FALSE(route.empty());
    EXPECT_EQ(route.back(), to);
    for (Vec2 p : route) {
        EXPECT_TRUE(map.clear(from, p)) << from.x << "," << from.y << " -> " << p.x << "," << p.y;
        from = p;
    }
}

TEST(GroundMap, KeepsTheClearanceFromEveryEdgeOverWater) {
    const GroundMap map = islands(0.5f);
    struct Case {
        Vec2 p;
        bool free;
    };
    const Case cases[] = {
        {{5, 4}, true},         // mid field
        {{0.7f, 4}, true},      // 0.7 from the field's west edge
        {{0.3f, 4}, false},     // 0.3 from it
        {{-1, 4}, false},       // over the water
        {{5, -1.5f}, true},     // the bridge's middle
        {{4.3f, -1.5f}, false}, // too near the bridge's side
        {{5, -6}, true},        // the platform
        {{5, 20}, false},       // beyond the map
    };
    for (const Case& c : cases)
        EXPECT_EQ(map.free(c.p), c.free) << c.p.x << "," << c.p.y;
}

TEST(GroundMap, RoutesAcrossTheBridgeAndNeverOverWater) {
    const GroundMap map = islands(0.5f);
    const Vec2 from{1, 6}, to{8, -7};
    EXPECT_FALSE(map.clear(from, to));
    auto route = map.route(from, to);
    ASSERT_TRUE(route);
    expectDrivable(map, from, *route, to); // clear legs: the only way is over the bridge
    EXPECT_LE(route->size(), 4u);          // corners only, not every cell
}

TEST(GroundMap, WaterAtGroundLevelIsAnObstacleToGoAround) {
    const std::vector<GroundMap::Area> ground = {{{{0, 0}, {20, 10}}, 0}};
    const std::vector<GroundMap::Area> pond = {{{{8, 2}, {12, 10}}, 0.1f}};
    const GroundMap map(ground, pond, 0.8f);
    EXPECT_FALSE(map.free({10, 5}));
    EXPECT_FALSE(map.free({7.5f, 5})); // within the clearance
    const Vec2 from{2, 5}, to{18, 5};
    auto route = map.route(from, to);
    ASSERT_TRUE(route);
    expectDrivable(map, from, *route, to);
    for (size_t i = 0; i + 1 < route->size(); ++i)
        EXPECT_LT((*route)[i].y, 2.0f) << "round the pond's open side";
}

TEST(GroundMap, NoRouteToWaterOrToAnotherIsland) {
    const std::vector<GroundMap::Area> ground = {{{{0, 0}, {5, 5}}, 0}, {{{8, 0}, {13, 5}}, 0}};
    const std::vector<GroundMap::Area> water = {{{{-10, -10}, {20, 20}}, -0.3f}};
    const GroundMap map(ground, water, 0.5f);
    EXPECT_FALSE(map.route({2, 2}, {6.5f, 2})); // the channel
    EXPECT_FALSE(map.route({2, 2}, {10, 2}));   // the other island
    EXPECT_TRUE(map.route({2, 2}, {4, 4}));
}

TEST(GroundMap, AStartNearTheEdgeLeavesByTheNearestFreeCell) {
    const GroundMap map = islands(0.5f);
    const Vec2 from{0.2f, 4}, to{0.8f, 7};
    ASSERT_FALSE(map.free(from));
    auto route = map.route(from, to);
    ASSERT_TRUE(route);
    EXPECT_TRUE(map.free(route->front()));
    EXPECT_LT(glm::length(route->front() - from), 0.5f);
    EXPECT_EQ(route->back(), to);
}

} // namespace
