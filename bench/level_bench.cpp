// One frame of the level while the mower drives up the field, by the number of grass items. The floor
// is the same level built without its grass items, so the ratio shows what the items cost.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "platform/core/core.h"
#include "platform/prefs/prefs.h"
#include "scenes/scene_list.h"

namespace {

constexpr lv::Vec2 StickBase{270, 240};
constexpr lv::Vec2 StickUp{270, 300};

// The game booted into the level, with a finger holding the stick pushed up.
class DrivingLevel {
public:
    explicit DrivingLevel(const scenes::LevelSettings& settings) : settings_(settings) {
        lv::Prefs::setCurrent(store_.get());
        scenes::registerScenes(engine_.sceneList(), settings);
        engine_.loadScene(0);
        engine_.run(3);
        press();
    }
    ~DrivingLevel() { lv::Prefs::setCurrent(nullptr); }
    DrivingLevel(const DrivingLevel&) = delete;
    DrivingLevel& operator=(const DrivingLevel&) = delete;

    void frame() {
        engine_.input().pointerMove(StickUp);
        engine_.step();
    }
    // Near the far edge, or fallen in the water: the lane is done.
    bool laneDone() const {
        const lv::Vec3 p = truck_->position();
        return p.z > settings_.fieldDepth() - 1 || p.y < -0.2f;
    }
    // The same level again, from the start of the field.
    void reload() {
        engine_.input().pointerUp();
        engine_.loadScene(1);
        engine_.run(2);
        press();
    }

private:
    void press() {
        truck_ = engine_.findWithTag("Truck").front()->transform();
        engine_.input().pointerDown(StickBase);
        engine_.step();
    }
    scenes::LevelSettings settings_;
    std::unique_ptr<lv::PrefsStore> store_ = lv::PrefsStore::inMemory();
    lv::Engine engine_;
    lv::Ref<lv::Transform> truck_;
};

void runFrames(benchmark::State& state, const scenes::LevelSettings& settings) {
    using Clock = std::chrono::steady_clock;
    DrivingLevel level(settings);
    int reloads = 0;
    Clock::duration stepping{};
    for (auto _ : state) {
        const Clock::time_point before = Clock::now();
        level.frame();
        stepping += Clock::now() - before;
        if (level.laneDone()) {
            state.PauseTiming();
            level.reload();
            ++reloads;
            state.ResumeTiming();
        }
    }
    state.counters["us_per_frame"] = benchmark::Counter(
        std::chrono::duration<double, std::micro>(stepping).count(), benchmark::Counter::kAvgIterations);
    state.counters["reloads"] = reloads;
}

void BM_LevelFrame(benchmark::State& state) {
    runFrames(state, scenes::LevelSettings::withItems(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_LevelFrame)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The floor: the field of the same size without its items.
void BM_LevelFrameWithoutGrass(benchmark::State& state) {
    scenes::LevelSettings settings = scenes::LevelSettings::withItems(static_cast<int>(state.range(0)));
    settings.plantGrass = false;
    runFrames(state, settings);
}
BENCHMARK(BM_LevelFrameWithoutGrass)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

} // namespace
