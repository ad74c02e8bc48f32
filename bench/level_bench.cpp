// One frame of the level while the mower drives up the field, by the number of grass items and GPU
// backend. A frame must not grow with the field: the 20,000-item frame's ratio is to the 2,000-item
// frame measured just before it in the same run. The level built without its grass items shows what
// the items themselves cost.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/core/core.h"
#include "platform/paint/paint.h"
#include "platform/prefs/prefs.h"
#include "platform/render/gpu/gpu.h"
#include "scenes/scene_list.h"

namespace {

constexpr lv::Vec2 StickBase{270, 240};
constexpr lv::Vec2 StickUp{270, 300};

// The level (build index 1) loaded, with a finger holding the stick pushed up.
class DrivingLevel {
public:
    explicit DrivingLevel(const game::scenes::LevelSettings& settings) : settings_(settings) {
        lv::Prefs::setCurrent(store_.get());
        game::scenes::registerScenes(engine_.sceneList(), settings);
        engine_.loadScene(1);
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
        const auto trucks = engine_.findWithTag("Truck");
        if (trucks.empty()) throw std::runtime_error("the level has no \"Truck\"");
        truck_ = trucks.front()->transform();
        engine_.input().pointerDown(StickBase);
        engine_.step();
    }
    game::scenes::LevelSettings settings_;
    std::unique_ptr<lv::PrefsStore> store_ = lv::PrefsStore::inMemory();
    lv::Engine engine_;
    lv::Ref<lv::Transform> truck_;
};

// us a frame of the level with 2,000 items, by backend, as measured in this run.
std::map<std::string, double>& smallField() {
    static std::map<std::string, double> m;
    return m;
}

double runFrames(benchmark::State& state, const game::scenes::LevelSettings& settings) {
    using Clock = std::chrono::steady_clock;
    std::unique_ptr<DrivingLevel> made;
    try {
        made = std::make_unique<DrivingLevel>(settings);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return 0;
    }
    DrivingLevel& level = *made;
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
    return std::chrono::duration<double, std::micro>(stepping).count() /
           static_cast<double>(state.iterations());
}

void BM_LevelFrame(benchmark::State& state, lv::gpu::Preference preference, int items) {
    const lv::gpu::Selection selection = lv::gpu::select(preference);
    if ((preference == lv::gpu::Preference::OpenGL) != (selection.backend == lv::gpu::Backend::OpenGL)) {
        state.SkipWithError(("no such backend here: " + selection.description).c_str());
        lv::gpu::shutdown();
        return;
    }
    const std::string backend = lv::gpu::backendName(selection.backend);
    const double us = runFrames(state, game::scenes::LevelSettings::withItems(items));
    lv::paint::releaseResources();
    lv::gpu::shutdown();
    if (items == 2000) smallField()[backend] = us;
    if (items != 2000 && smallField().count(backend)) state.counters["ratio"] = us / smallField()[backend];
    state.SetLabel(backend);
}

const bool registered = [] {
    for (auto [name, preference] :
         {std::pair{"cpu", lv::gpu::Preference::Cpu}, std::pair{"gl", lv::gpu::Preference::OpenGL}})
        for (int items : {2000, 20000})
            benchmark::RegisterBenchmark(
                fmt::format("BM_LevelFrame/{}/{}", name, items).c_str(),
                [preference, items](benchmark::State& st) { BM_LevelFrame(st, preference, items); })
                ->Unit(benchmark::kMicrosecond);
    return true;
}();

// The floor: the field of the same size without its items.
void BM_LevelFrameWithoutGrass(benchmark::State& state) {
    game::scenes::LevelSettings settings =
        game::scenes::LevelSettings::withItems(static_cast<int>(state.range(0)));
    settings.plantGrass = false;
    runFrames(state, settings);
}
BENCHMARK(BM_LevelFrameWithoutGrass)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

} // namespace
