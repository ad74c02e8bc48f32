// Drawing the level (the 3D scene and the UI, offscreen at 540 x 960 on a surfaceless EGL context) by
// the number of grass items, while the mower drives up the field. Drawing must not grow with the
// field: only what is in view costs, and hidden or cut items cost nothing. The floor is the same
// level with 2,000 items measured just before in the same run; each figure is the mean of its frames'
// drawing (the simulation step between them is not counted): ms, the wall clock, and cpu_ms, this
// thread's CPU time (run with LP_NUM_THREADS=0 the software rasteriser draws in this thread, and
// cpu_ms is the whole drawing, less moved by the machine's load). ms_<pass>: the split by pass;
// tested: the renderers the culling looked at one by one, a frame.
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

// ms a frame of drawing with 2,000 items, wall and CPU, as measured in this run.
double smallField = 0, smallFieldCpu = 0;

void BM_DrawScale(benchmark::State& state) {
    Gl& g = gl();
    if (!g.ok) {
        state.SkipWithError(g.error.c_str());
        return;
    }
    const int items = static_cast<int>(state.range(0));
    const game::scenes::LevelSettings settings = game::scenes::LevelSettings::withItems(items);
    lv::gl::selectGpuBackend(true);
    double ms = 0, cpuMs = 0;
    {
        std::unique_ptr<lv::PrefsStore> store = lv::PrefsStore::inMemory();
        lv::Prefs::setCurrent(store.get());
        lv::Engine engine;
        game::scenes::registerScenes(engine.sceneList(), settings);
        lv::Ref<lv::Transform> truck;
        const auto start = [&] {
            engine.loadScene(1);
            engine.run(3);
            truck = engine.findWithTag("Truck").front()->transform();
            engine.input().pointerDown(StickBase);
            engine.step();
        };
        start();
        lv::gl::PassTimer passes;
        passes.enable();
        g.scene.setTimer(&passes);
        Clock::duration drawing{};
        double cpu = 0, drawn = 0, tested = 0;
        for (auto _ : state) {
            engine.input().pointerMove(StickUp);
            engine.step();
            const lv::Vec3 p = truck->position();
            if (p.z > settings.fieldDepth() - 1 || p.y < -0.2f) {
                engine.input().pointerUp();
                start();
            }
            const Clock::time_point before = Clock::now();
            const double cpuBefore = threadMs();
            g.target.bind();
            passes.beginFrame();
            g.scene.draw(engine, 0, 0, Width, Height);
            g.ui.draw(engine, 0, 0, Width, Height);
            passes.endOf(lv::gl::PassTimer::Ui);
            glFinish();
            drawing += Clock::now() - before;
            cpu += threadMs() - cpuBefore;
            drawn += g.scene.counts().drawn;
            tested += g.scene.counts().tested;
            passes.endFrame();
        }
        g.scene.setTimer(nullptr);
        // The split by pass, from one frame in eight (those finish the GL work at every pass).
        if (passes.frames() > 0)
            for (int pass = 0; pass < lv::gl::PassTimer::Count; ++pass) {
                const auto p = static_cast<lv::gl::PassTimer::Pass>(pass);
                std::string name = std::string("ms_") + lv::gl::PassTimer::name(p);
                std::replace(name.begin(), name.end(), ' ', '_');
                state.counters[name] = passes.milliseconds(p);
            }
        const double frames = static_cast<double>(state.iterations());
        ms = std::chrono::duration<double, std::milli>(drawing).count() / frames;
        cpuMs = cpu / frames;
        state.counters["drawn"] = drawn / frames;
        state.counters["tested"] = tested / frames;
    }
    lv::Prefs::setCurrent(nullptr);
    lv::paint::releaseResources();
    lv::gl::shutdownGpuBackend();
    if (items == 2000) {
        smallField = ms;
        smallFieldCpu = cpuMs;
    }
    state.counters["ms"] = ms;
    state.counters["cpu_ms"] = cpuMs;
    if (smallField > 0) state.counters["ratio"] = ms / smallField;
    if (smallFieldCpu > 0) state.counters["cpu_ratio"] = cpuMs / smallFieldCpu;
}
BENCHMARK(BM_DrawScale)->Arg(2000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
