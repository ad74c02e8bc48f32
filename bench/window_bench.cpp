// The window's drawing of the level at 540 x 960, offscreen on a surfaceless EGL context, while the
// mower drives up the field: the 3D scene, the UI, and one simulation step, each per frame. The floor
// is a clear of the same framebuffer, so the ratios show what drawing costs beyond touching every
// pixel once. Frames a second in the real window under Xvfb: bench/window_fps.sh.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/prefs/prefs.h"
#include "platform/render/gl/context.h"
#include "platform/render/gl/gpu_bridge.h"
#include "platform/render/gl/scene_renderer.h"
#include "platform/render/gl/ui_renderer.h"
#include "scenes/scene_list.h"

namespace {

constexpr int Width = 540, Height = 960;
constexpr lv::Vec2 StickBase{270, 240};
constexpr lv::Vec2 StickUp{270, 300};

// A GL context with the level booted into it and a finger pushing the stick up.
class Drawing {
public:
    Drawing() {
        std::string error;
        if (!context_.create(error) || !target_.create(Width, Height, error) || !scene_.init(error) ||
            !ui_.init(error)) {
            error_ = error;
            return;
        }
        lv::gl::selectGpuBackend(true);
        engine_ = std::make_unique<lv::Engine>();
        lv::Prefs::setCurrent(store_.get());
        game::scenes::registerScenes(engine_->sceneList());
        engine_->loadScene(1); // the level
        engine_->run(3);
        restart();
    }
    ~Drawing() {
        engine_.reset();
        lv::Prefs::setCurrent(nullptr);
        lv::gl::shutdownGpuBackend();
    }
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;

    const std::string& error() const { return error_; }
    void step() {
        engine_->input().pointerMove(StickUp);
        engine_->step();
        const lv::Vec3 p = truck_->position();
        if (p.z > 8 || p.y < -0.2f) {
            engine_->input().pointerUp();
            engine_->loadScene(1);
            engine_->run(2);
            restart();
        }
    }
    void setFlat(bool flat) { scene_.setFlat(flat); }
    void setTimer(lv::gl::PassTimer* timer) { scene_.setTimer(timer); }
    void drawScene() {
        target_.bind();
        scene_.draw(*engine_, 0, 0, Width, Height);
        glFinish();
    }
    void drawUi() {
        target_.bind();
        ui_.draw(*engine_, 0, 0, Width, Height);
        glFinish();
    }
    void clear() {
        target_.bind();
        glViewport(0, 0, Width, Height);
        glClearColor(0.5f, 0.7f, 0.9f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFinish();
    }

private:
    void restart() {
        const auto trucks = engine_->findWithTag("Truck");
        if (trucks.empty()) {
            error_ = "the level has no \"Truck\"";
            return;
        }
        truck_ = trucks.front()->transform();
        engine_->input().pointerDown(StickBase);
        engine_->step();
    }
    std::string error_;
    lv::gl::HeadlessContext context_;
    lv::gl::Framebuffer target_;
    lv::gl::SceneRenderer scene_;
    lv::gl::UiRenderer ui_;
    std::unique_ptr<lv::PrefsStore> store_ = lv::PrefsStore::inMemory();
    std::unique_ptr<lv::Engine> engine_;
    lv::Ref<lv::Transform> truck_;
};

Drawing& drawing() {
    static Drawing d;
    return d;
}

template <class F> void perFrame(benchmark::State& state, F&& f) {
    Drawing& d = drawing();
    if (!d.error().empty()) {
        state.SkipWithError(d.error().c_str());
        return;
    }
    for (auto _ : state)
        f(d);
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_WindowFloorClear(benchmark::State& state) {
    perFrame(state, [](Drawing& d) { d.clear(); });
}
BENCHMARK(BM_WindowFloorClear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WindowSimulation(benchmark::State& state) {
    perFrame(state, [](Drawing& d) { d.step(); });
}
BENCHMARK(BM_WindowSimulation)->Unit(benchmark::kMillisecond)->UseRealTime();

// CPU time of this thread, in ms: with LP_NUM_THREADS=0 the software rasteriser works in it, so
// this is all the drawing's work, whatever else the machine runs.
double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e3 * static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_nsec);
}

// ms a frame of the flat mode's drawing, wall clock and this thread's CPU, as measured in this run.
double flatScene = 0, flatSceneCpu = 0;

// The scene's drawing alone (the step before each frame is not counted), as a mean over the frames:
// draw_ms, the wall clock, and cpu_ms, this thread's CPU time. ms_<pass>: the split by pass, from
// one frame in eight, in a second run over as many frames (a timed frame finishes the GL work at
// every pass, which the figures above must not pay).
void drawSceneFrames(benchmark::State& state, bool flat, double& ms, double& cpuMs) {
    using Clock = std::chrono::steady_clock;
    Clock::duration spent{};
    double cpu = 0;
    perFrame(state, [&](Drawing& d) {
        d.step();
        d.setFlat(flat);
        const Clock::time_point before = Clock::now();
        const double cpuBefore = threadMs();
        d.drawScene();
        spent += Clock::now() - before;
        cpu += threadMs() - cpuBefore;
        d.setFlat(false);
    });
    const auto frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    ms = std::chrono::duration<double, std::milli>(spent).count() / frames;
    cpuMs = cpu / frames;
    state.counters["draw_ms"] = ms;
    state.counters["cpu_ms"] = cpuMs;
    Drawing& d = drawing();
    if (!d.error().empty()) return;
    lv::gl::PassTimer passes;
    passes.enable();
    d.setFlat(flat);
    d.setTimer(&passes);
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
        d.step();
        passes.beginFrame();
        d.drawScene();
        passes.endFrame();
    }
    d.setTimer(nullptr);
    d.setFlat(false);
    for (int pass = 0; pass < lv::gl::PassTimer::Ui; ++pass) {
        const auto p = static_cast<lv::gl::PassTimer::Pass>(pass);
        std::string name = std::string("ms_") + lv::gl::PassTimer::name(p);
        std::replace(name.begin(), name.end(), ' ', '_');
        state.counters[name] = passes.milliseconds(p);
    }
}

// The floor of the scene's drawing: the same draws and state, every fragment a constant colour.
void BM_WindowDrawSceneFlat(benchmark::State& state) {
    drawSceneFrames(state, true, flatScene, flatSceneCpu);
}
BENCHMARK(BM_WindowDrawSceneFlat)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WindowDrawScene(benchmark::State& state) {
    double ms = 0, cpuMs = 0;
    drawSceneFrames(state, false, ms, cpuMs);
    if (flatScene > 0) state.counters["ratio_to_flat"] = ms / flatScene;
    if (flatSceneCpu > 0) state.counters["cpu_ratio_to_flat"] = cpuMs / flatSceneCpu;
}
BENCHMARK(BM_WindowDrawScene)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both in the same frames: each frame drawn flat and real, in turn first, so that the machine's load
// and warm caches fall on both alike. flat_ms, draw_ms and ratio by the wall clock; flat_cpu_ms,
// cpu_ms and cpu_ratio by this thread's CPU time.
void BM_WindowDrawSceneBesideFlat(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Clock::duration spent[2] = {};
    double cpu[2] = {};
    std::vector<double> ratios; // of each frame's CPU times
    long frame = 0;
    perFrame(state, [&](Drawing& d) {
        d.step();
        double took[2] = {};
        for (int turn = 0; turn < 2; ++turn) {
            const int flat = (frame + turn) % 2;
            d.setFlat(flat == 1);
            const Clock::time_point before = Clock::now();
            const double cpuBefore = threadMs();
            d.drawScene();
            spent[flat] += Clock::now() - before;
            took[flat] = threadMs() - cpuBefore;
            cpu[flat] += took[flat];
        }
        if (took[1] > 0) ratios.push_back(took[0] / took[1]);
        d.setFlat(false);
        ++frame;
    });
    const auto frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double real = std::chrono::duration<double, std::milli>(spent[0]).count() / frames;
    const double flat = std::chrono::duration<double, std::milli>(spent[1]).count() / frames;
    state.counters["draw_ms"] = real;
    state.counters["flat_ms"] = flat;
    state.counters["cpu_ms"] = cpu[0] / frames;
    state.counters["flat_cpu_ms"] = cpu[1] / frames;
    if (flat > 0) state.counters["ratio"] = real / flat;
    if (cpu[1] > 0) state.counters["cpu_ratio"] = cpu[0] / cpu[1];
    // The median of the frames' own ratios: what a burst of other work on the machine moves least.
    if (!ratios.empty()) {
        std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2),
                         ratios.end());
        state.counters["median_frame_ratio"] = ratios[ratios.size() / 2];
    }
}
BENCHMARK(BM_WindowDrawSceneBesideFlat)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WindowDrawUi(benchmark::State& state) {
    perFrame(state, [](Drawing& d) { d.drawUi(); });
}
BENCHMARK(BM_WindowDrawUi)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WindowFrame(benchmark::State& state) {
    perFrame(state, [](Drawing& d) {
        d.step();
        d.drawScene();
        d.drawUi();
    });
}
BENCHMARK(BM_WindowFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
