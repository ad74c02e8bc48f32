// Engine overhead: one frame of many components whose update does nothing, beside its floor measured
// in the same run: the engine's two passes (update, late update) as two real virtual calls per
// component through a plain array. The callee is out of line ([[gnu::noipa]]) so the compiler can
// neither inline nor drop the call; the engine's own callee is an empty override, called through its
// vtable by the loop in another file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/core/core.h"

namespace {

constexpr int Count = 10000;

class EmptyUpdate : public lv::Behaviour<EmptyUpdate> {
public:
    void update() override {}
    void lateUpdate() override {}
};

struct Plain {
    virtual ~Plain() = default;
    virtual void update();
    virtual void lateUpdate();
};
struct Item final : Plain {
    [[gnu::noipa]] void update() override {}
    [[gnu::noipa]] void lateUpdate() override {}
};
void Plain::update() {}
void Plain::lateUpdate() {}

void BM_FloorVirtualCalls(benchmark::State& state) {
    std::vector<std::unique_ptr<Plain>> items;
    for (int i = 0; i < Count; ++i)
        items.push_back(std::make_unique<Item>());
    std::vector<Plain*> plain;
    for (auto& p : items)
        plain.push_back(p.get());
    for (auto _ : state) {
        for (Plain* item : plain) {
            benchmark::DoNotOptimize(item); // the type stays unknown: a real virtual call
            item->update();
        }
        for (Plain* item : plain) {
            benchmark::DoNotOptimize(item);
            item->lateUpdate();
        }
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_component"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Count,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FrameOfEmptyUpdates(benchmark::State& state) {
    lv::Engine engine;
    for (int i = 0; i < Count; ++i)
        engine.createObject("Item").addComponent<EmptyUpdate>();
    engine.step(); // starts them
    for (auto _ : state)
        engine.step();
    state.counters["ns_per_component"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Count,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The floor's ns a component, timed here as well so the engine's row can give the ratio.
double timeFloor() {
    std::vector<std::unique_ptr<Plain>> items;
    for (int i = 0; i < Count; ++i)
        items.push_back(std::make_unique<Item>());
    double best = 1e30;
    for (int round = 0; round < 200; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (auto& p : items) {
            Plain* item = p.get();
            benchmark::DoNotOptimize(item);
            item->update();
        }
        for (auto& p : items) {
            Plain* item = p.get();
            benchmark::DoNotOptimize(item);
            item->lateUpdate();
        }
        benchmark::ClobberMemory();
        best = std::min(
            best, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
    }
    return best / Count;
}

double timeEngine() {
    lv::Engine engine;
    for (int i = 0; i < Count; ++i)
        engine.createObject("Item").addComponent<EmptyUpdate>();
    engine.step();
    double best = 1e30;
    for (int round = 0; round < 200; ++round) {
        const auto start = std::chrono::steady_clock::now();
        engine.step();
        best = std::min(
            best, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
    }
    return best / Count;
}

// Floor and engine, best of 200 frames each, interleaved five times: the ratio of the two bests.
void BM_EngineOverheadRatio(benchmark::State& state) {
    double floor = 1e30, frame = 1e30;
    for (auto _ : state)
        for (int i = 0; i < 5; ++i) {
            floor = std::min(floor, timeFloor());
            frame = std::min(frame, timeEngine());
        }
    state.counters["floor_ns"] = floor;
    state.counters["engine_ns"] = frame;
    state.counters["ratio"] = frame / floor;
}

BENCHMARK(BM_FloorVirtualCalls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameOfEmptyUpdates)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineOverheadRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
