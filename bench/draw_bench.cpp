// Drawing the level (the 3D scene and the UI, offscreen at 540 x 960 on a surfaceless EGL context) by
// the number of grass items, while the mower drives up the field. Drawing must not grow with the
// field: only what is in view costs, and hidden or cut items cost nothing.
//
// Every size times the same frames: the level loaded, its first frame drawn (it files every renderer
// in the grid, and in the process's first run builds the field's programs too: first_ms and
// first_cpu_ms, not in the figure), WarmUpFrames more driven and drawn, then TimedFrames driven
// straight up the middle of the field from the same start, each on grass not yet cut and all inside
// the smallest field (a run that leaves the field is an error). Each figure is the
// mean of the timed frames' drawing (the simulation step between them is not counted): ms, the wall
// clock, and cpu_ms, this thread's CPU time (run with LP_NUM_THREADS=0 the software rasteriser draws
// in this thread, and cpu_ms is the whole drawing, less moved by the machine's load). ms_<pass>: the
// split by pass, from one timed frame in eight; drawn: the instances drawn, tested: the renderers
// the culling looked at one by one, a frame; start_z and end_z: the mower's place on the field over
// the timed frames. ratio and cpu_ratio: against the 2,000-item row run last before this one in the
// process; run with --benchmark_enable_random_interleaving=true so that a swing in the machine's
// load falls on no one size, and take the ratio of the medians. DrawScaleBare/N draws the same field
// and frames with no grass items planted: it bounds what the items cost apart from the field's own
// shader, which covers more of the view over a field wider than it.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>

#include "platform/core/core.h"
#include "platform/paint/paint.h"
#include "platform/prefs/prefs.h"
#include "platform/render/gl/context.h"
#include "platform/render/gl/gpu_bridge.h"
#include "platform/render/gl/scene_renderer.h"
#include "platform/render/gl/ui_renderer.h"
#include "scenes/level_scene.h"
#include "scenes/scene_list.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Width = 540, Height = 960;
constexpr lv::Vec2 StickBase{270, 240};
constexpr lv::Vec2 StickUp{270, 300};
constexpr int WarmUpFrames = 30; // driven and drawn after the first frame, before the timed ones
constexpr int TimedFrames = 200; // about 8 m of the drive: the smallest field is 12 m deep

// The GL context and renderers, made once for every size.
struct Gl {
    Gl() {
        if (!context.create(error) || !target.create(Width, Height, error) || !scene.init(error) ||
            !ui.init(error))
            return;
        ok = true;
    }
    std::string error;
    bool ok = false;
    lv::gl::HeadlessContext context;
    lv::gl::Framebuffer target;
    lv::gl::SceneRenderer scene;
    lv::gl::UiRenderer ui;
};

Gl& gl() {
    static Gl g;
    return g;
}

// CPU time of this thread, in ms: with LP_NUM_THREADS=0 the software rasteriser works in it, so
// this is all the drawing's work, whatever else the machine runs.
double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e3 * static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_nsec);
}

// One frame's drawing of the scene and the UI, to its end: wall and CPU ms.
struct Drawing {
    double ms = 0, cpuMs = 0;
};
Drawing drawFrame(Gl& g, lv::Engine& engine, lv::gl::PassTimer* passes) {
    const Clock::time_point before = Clock::now();
    const double cpuBefore = threadMs();
    g.target.bind();
    if (passes) passes->beginFrame();
    g.scene.draw(engine, 0, 0, Width, Height);
    g.ui.draw(engine, 0, 0, Width, Height);
    if (passes) passes->endOf(lv::gl::PassTimer::Ui);
    glFinish();
    const Drawing d{std::chrono::duration<double, std::milli>(Clock::now() - before).count(),
                    threadMs() - cpuBefore};
    if (passes) passes->endFrame();
    return d;
}

// ms a frame of drawing with 2,000 items, wall and CPU, as measured last in this run.
double smallField = 0, smallFieldCpu = 0;

void drawScale(benchmark::State& state, bool plantGrass) {
    Gl& g = gl();
    if (!g.ok) {
        state.SkipWithError(g.error.c_str());
        return;
    }
    const int items = static_cast<int>(state.range(0));
    game::scenes::LevelSettings settings = game::scenes::LevelSettings::withItems(items);
    settings.plantGrass = plantGrass;
    const float fieldEnd = game::scenes::LevelSettings::withItems(2000).fieldDepth() - 1;
    lv::gl::selectGpuBackend(true);
    double ms = 0, cpuMs = 0;
    bool left = false;
    {
        std::unique_ptr<lv::PrefsStore> store = lv::PrefsStore::inMemory();
        lv::Prefs::setCurrent(store.get());
        lv::Engine engine;
        game::scenes::registerScenes(engine.sceneList(), settings);
        engine.loadScene(1);
        engine.run(3);
        lv::Ref<lv::Transform> truck = engine.findWithTag("Truck").front()->transform();
        engine.input().pointerDown(StickBase);
        engine.step();
        const Drawing first = drawFrame(g, engine, nullptr);
        state.counters["first_ms"] = first.ms;
        state.counters["first_cpu_ms"] = first.cpuMs;
        const auto drive = [&] {
            engine.input().pointerMove(StickUp);
            engine.step();
            const lv::Vec3 p = truck->position();
            if (p.z > fieldEnd || p.y < -0.2f) left = true;
            return p.z;
        };
        for (int i = 0; i < WarmUpFrames; ++i) {
            drive();
            drawFrame(g, engine, nullptr);
        }
        lv::gl::PassTimer passes;
        passes.enable();
        g.scene.setTimer(&passes);
        double drawn = 0, tested = 0, startZ = 0, endZ = 0;
        int frame = 0;
        for (auto _ : state) {
            endZ = drive();
            if (frame++ == 0) startZ = endZ;
            const Drawing d = drawFrame(g, engine, &passes);
            state.SetIterationTime(d.ms / 1000);
            ms += d.ms;
            cpuMs += d.cpuMs;
            drawn += g.scene.counts().drawn;
            tested += g.scene.counts().tested;
        }
        g.scene.setTimer(nullptr);
        engine.input().pointerUp();
        for (int pass = 0; pass < lv::gl::PassTimer::Count; ++pass) {
            const auto p = static_cast<lv::gl::PassTimer::Pass>(pass);
            std::string name = std::string("ms_") + lv::gl::PassTimer::name(p);
            std::replace(name.begin(), name.end(), ' ', '_');
            state.counters[name] = passes.milliseconds(p);
        }
        const double frames = static_cast<double>(state.iterations());
        ms /= frames;
        cpuMs /= frames;
        state.counters["drawn"] = drawn / frames;
        state.counters["tested"] = tested / frames;
        state.counters["start_z"] = startZ;
        state.counters["end_z"] = endZ;
    }
    lv::Prefs::setCurrent(nullptr);
    lv::paint::releaseResources();
    lv::gl::shutdownGpuBackend();
    if (left) {
        state.SkipWithError("the mower left the smallest field during the frames");
        return;
    }
    state.counters["ms"] = ms;
    state.counters["cpu_ms"] = cpuMs;
    if (!plantGrass) return;
    if (items == 2000) {
        smallField = ms;
        smallFieldCpu = cpuMs;
    }
    if (smallField > 0) state.counters["ratio"] = ms / smallField;
    if (smallFieldCpu > 0) state.counters["cpu_ratio"] = cpuMs / smallFieldCpu;
}
void BM_DrawScale(benchmark::State& state) {
    drawScale(state, true);
}
// The same field and frames without its grass items: what the items themselves cost to draw.
void BM_DrawScaleBare(benchmark::State& state) {
    drawScale(state, false);
}
// The same sizes and frames for both.
void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(2000)
        ->Arg(20000)
        ->Arg(50000)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(TimedFrames);
}
BENCHMARK(BM_DrawScale)->Apply(sizes);
BENCHMARK(BM_DrawScaleBare)->Apply(sizes);

} // namespace
