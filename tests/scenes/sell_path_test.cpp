// The way from the field to the sell zone: a player who follows the guide arrow gets there dry, and
// the water still takes a mower driven off the island's open edges.
#include <cstdio>
#include <random>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "coverage/GrassPatchActivator.h"
#include "coverage/PercentageChecker.h"
#include "coverage/PositionPainter.h"
#include "platform/core/log.h"
#include "scenes/level_scene.h"
#include "tests/support/scene_fixture.h"

using namespace game;

namespace {

constexpr float Frame = 1.0f / 60;
constexpr float WaterLevel = -0.3f;

// The real level's layout; the grass left out, as only the ground matters here.
scenes::LevelSettings layoutOnly() {
    scenes::LevelSettings s;
    s.plantGrass = false;
    return s;
}

struct Level : lvtest::SceneFixture {
    Level() { boot(settings); }

    lv::Transform& truck() const { return named("Truck")->transform(); }
    lv::Vec2 ground(const lv::Vec3& p) const { return {p.x, p.z}; }
    lv::Vec2 sellZone() const {
        return ground(engine.findWithTag("SellPoint").front()->transform().position());
    }

    // A fresh level with the mower standing at a point of the ground.
    void restartAt(lv::Vec2 at) {
        release();
        frames(1);
        load(1);
        // The field's painting and measuring have no say in where the mower goes: off, for speed.
        off<PercentageChecker>();
        off<GrassPatchActivator>();
        off<PositionPainter>();
        truck().setPosition({at.x, 0, at.y});
        frames(1);
    }
    template <class T> void off() {
        for (T* c : engine.findObjectsOfType<T>(true))
            c->setEnabled(false);
    }
    bool wet() const { return truck().position().y < WaterLevel; }

    scenes::LevelSettings settings = layoutOnly();
};

enum class Trip { Reached, FellIn, Stuck };

// The finger follows the arrow: every frame it pushes straight at the sell zone.
Trip followTheArrow(Level& l, float seconds) {
    constexpr float PadHalf = 0.9f;
    for (int frame = 0; frame < static_cast<int>(seconds / Frame); ++frame) {
        const lv::Vec2 to = l.sellZone() - l.ground(l.truck().position());
        if (l.wet()) return Trip::FellIn;
        if (std::abs(to.x) < PadHalf && std::abs(to.y) < PadHalf) return Trip::Reached;
        l.push(to);
    }
    return l.wet() ? Trip::FellIn : Trip::Stuck;
}

} // namespace

TEST(SellPath, FollowingTheArrowFromAnywhereOnTheFieldReachesTheSellZoneDry) {
    Level l;
    const float width = l.settings.fieldWidth(), depth = l.settings.fieldDepth();
    std::mt19937 random(13);
    std::uniform_real_distribution<float> x(0, width), z(0, depth);
    constexpr int Trips = 200;
    int reached = 0, fell = 0;
    std::string misses;
    for (int trip = 0; trip < Trips; ++trip) {
        const lv::Vec2 start(x(random), z(random));
        l.restartAt(start);
        // The longest trip, from a far corner, is about 17 m at 2.5 m/s.
        const Trip result = followTheArrow(l, 12);
        if (result == Trip::Reached) {
            ++reached;
            continue;
        }
        if (result == Trip::FellIn) ++fell;
        misses +=
            fmt::format(" ({:f}, {:f}){}", start.x, start.y, result == Trip::FellIn ? " fell in" : " stuck");
    }
    std::printf("follow the arrow: %d of %d trips reached the sell zone, %d fell in\n", reached, Trips, fell);
    RecordProperty("reached", reached);
    RecordProperty("fell_in", fell);
    EXPECT_EQ(reached, Trips) << "missed from:" << misses;
}

// Where the mower stands, which way it is driven, and whether the water takes it.
struct Drive {
    const char* what;
    lv::Vec2 (*start)(const Level&);
    lv::Vec2 direction;
    bool falls;
};

TEST(SellPath, TheWaterTakesAMowerDrivenOffAnOpenEdgeAndTheKerbsHoldTheChannel) {
    const auto fieldShore = [](const Level& l) { return lv::Vec2(l.settings.fieldWidth() / 2, -0.7f); };
    const auto westShore = [](const Level&) { return lv::Vec2(1.0f, -0.7f); };
    const auto bridge = [](const Level& l) { return l.ground(l.named("Bridge")->transform().position()); };
    const auto pad = [](const Level& l) { return l.sellZone(); };
    const Drive drives[] = {
        {"west off the field", fieldShore, {-1, 0}, true},
        {"east off the field", fieldShore, {1, 0}, true},
        {"north across the field and off its far edge", fieldShore, {0, 1}, true},
        {"south off the platform's far edge", pad, {0, -1}, true},
        {"east off the platform", pad, {1, 0}, true},
        {"south into the channel beside the bridge", westShore, {0, -1}, false},
        {"east off the bridge's side", bridge, {1, 0}, false},
        {"west off the bridge's side", bridge, {-1, 0}, false},
    };
    Level l;
    for (const Drive& d : drives) {
        SCOPED_TRACE(d.what);
        l.restartAt(d.start(l));
        const int before = l.log.count("Failed");
        for (int frame = 0; frame < static_cast<int>(8 / Frame) && !l.wet(); ++frame)
            l.push(d.direction);
        l.release();
        l.frames(1 + static_cast<int>(1.5f / Frame));
        EXPECT_EQ(l.wet(), d.falls);
        EXPECT_EQ(l.named("RetryPanel")->activeSelf(), d.falls);
        EXPECT_EQ(l.log.count("Failed") - before, d.falls ? 1 : 0);
    }
}
