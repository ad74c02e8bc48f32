// Engine overhead: one frame of many components whose update does nothing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/core/core.h"

namespace {

class EmptyUpdate : public lv::Behaviour<EmptyUpdate> {
public:
    void update() override {}
};

void BM_FrameOfEmptyUpdates(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    lv::Engine engine;
    for (int i = 0; i < count; ++i)
        engine.createObject("Item").addComponent<EmptyUpdate>();
    engine.step(); // starts them
    for (auto _ : state)
        engine.step();
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["ns_per_component"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * count,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameOfEmptyUpdates)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The floor: the engine's two passes (update, late update) as virtual calls through a plain array of the
// same number of objects.
struct Plain {
    virtual ~Plain() = default;
    virtual void update() { ++calls; }
    int calls = 0;
};
void BM_FloorVirtualCalls(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<Plain>> items;
    for (int i = 0; i < count; ++i)
        items.push_back(std::make_unique<Plain>());
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass)
            for (auto& p : items) {
                Plain* item = p.get();
                benchmark::DoNotOptimize(item); // keeps the call virtual
                item->update();
            }
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_component"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * count,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FloorVirtualCalls)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
