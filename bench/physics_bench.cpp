// Broadphase: one frame of a field of static trigger items with one moving volume crossing it.
// The frame should cost about the same whatever the size of the field: compare /20000 with /2000, and
// both with the floor, the same frame with no field at all.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/core/core.h"
#include "platform/physics/physics.h"

namespace {

constexpr float kSpacing = 1.0f;

struct Field {
    lv::Engine engine;
    lv::GameObject* mower = nullptr;
    int side = 0;

    explicit Field(int items) {
        side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(items))));
        for (int i = 0; i < items; ++i) {
            lv::GameObject& grass = engine.createObject("grass");
            grass.tag = "Grass";
            grass.transform().setPosition(
                {kSpacing * static_cast<float>(i % side), 0, kSpacing * static_cast<float>(i / side)});
            grass.addComponent<lv::BoxCollider>(lv::Vec3(0.4f)).setTrigger(true);
        }
        mower = &engine.createObject("mower");
        mower->addComponent<lv::Rigidbody>().setKinematic(true);
        mower->addComponent<lv::BoxCollider>(lv::Vec3(1.5f, 1, 1.5f)).setTrigger(true);
        engine.step();
    }

    // Row by row across the field, a quarter of the spacing each frame.
    void moveMower(long frame) {
        const long perRow = static_cast<long>(side) * 4;
        const long row = (frame / perRow) % std::max(side, 1);
        mower->transform().setPosition(
            {0.25f * kSpacing * static_cast<float>(frame % perRow), 0, kSpacing * static_cast<float>(row)});
    }
};

void runFrames(benchmark::State& state, Field& field) {
    const lv::PhysicsStats& stats = field.engine.system<lv::PhysicsWorld>().stats();
    long frame = 0;
    double candidates = 0, tests = 0;
    for (auto _ : state) {
        field.moveMower(frame++);
        field.engine.step();
        candidates += static_cast<double>(stats.candidates);
        tests += static_cast<double>(stats.shapeTests);
    }
    state.counters["static"] = static_cast<double>(stats.staticColliders);
    state.counters["candidates"] = benchmark::Counter(candidates, benchmark::Counter::kAvgIterations);
    state.counters["tests"] = benchmark::Counter(tests, benchmark::Counter::kAvgIterations);
}

void BM_BroadphaseFrame(benchmark::State& state) {
    Field field(static_cast<int>(state.range(0)));
    runFrames(state, field);
}
BENCHMARK(BM_BroadphaseFrame)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The floor: the same frame, the moving volume alone.
void BM_BroadphaseFloor(benchmark::State& state) {
    Field field(0);
    field.side = static_cast<int>(std::ceil(std::sqrt(20000.0)));
    runFrames(state, field);
}
BENCHMARK(BM_BroadphaseFloor)->Unit(benchmark::kMicrosecond);

} // namespace
