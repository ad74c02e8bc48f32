// Engine overhead: one frame of many components whose update and late update do nothing, beside its
// floor measured in the same run on the same components: the two passes as two real virtual calls per
// component through a plain array of pointers to them. The callees are out of line ([[gnu::noipa]]),
// so neither loop can inline or drop a call, and both touch the same objects in the same memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/core/core.h"

namespace {

constexpr int Count = 10000;

class EmptyUpdate : public lv::Behaviour<EmptyUpdate> {
public:
    [[gnu::noipa]] void update() override {}
    [[gnu::noipa]] void lateUpdate() override {}
};

// An engine with Count started components, and the plain array of them.
struct Items {
    lv::Engine engine;
    std::vector<lv::Component*> plain;
    Items() {
        for (int i = 0; i < Count; ++i)
            plain.push_back(&engine.createObject("Item").addComponent<EmptyUpdate>());
        engine.step(); // starts them
    }
};

void floorPasses(const std::vector<lv::Component*>& plain) {
    for (lv::Component* c : plain) {
        benchmark::DoNotOptimize(c); // the type stays unknown: a real virtual call
        c->update();
    }
    for (lv::Component* c : plain) {
        benchmark::DoNotOptimize(c);
        c->lateUpdate();
    }
    benchmark::ClobberMemory();
}

double nsPerComponent(benchmark::State& state) {
    return static_cast<double>(state.iterations()) * Count;
}

void BM_FloorVirtualCalls(benchmark::State& state) {
    Items items;
    for (auto _ : state)
        floorPasses(items.plain);
    state.counters["ns_per_component"] =
        benchmark::Counter(nsPerComponent(state), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FrameOfEmptyUpdates(benchmark::State& state) {
    Items items;
    for (auto _ : state)
        items.engine.step();
    state.counters["ns_per_component"] =
        benchmark::Counter(nsPerComponent(state), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class F> double bestNs(F&& f) {
    double best = 1e30;
    for (int round = 0; round < 200; ++round) {
        const auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(
            best, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
    }
    return best / Count;
}

// Floor and engine frame on the same components, best of 200 each, interleaved five times.
void BM_EngineOverheadRatio(benchmark::State& state) {
    Items items;
    double floor = 1e30, frame = 1e30;
    for (auto _ : state)
        for (int i = 0; i < 5; ++i) {
            floor = std::min(floor, bestNs([&] { floorPasses(items.plain); }));
            frame = std::min(frame, bestNs([&] { items.engine.step(); }));
        }
    state.counters["floor_ns"] = floor;
    state.counters["engine_ns"] = frame;
    state.counters["ratio"] = frame / floor;
}

BENCHMARK(BM_FloorVirtualCalls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameOfEmptyUpdates)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineOverheadRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
