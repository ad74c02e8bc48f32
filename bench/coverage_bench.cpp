// One frame of the mower inside a painted field patch, by mask size and GPU backend: the two paint
// stamps, the coverage measurement and the clippings pass (engine.step() of a scene that holds only
// those). Beside it the floor, measured in the same run: a plain copy of the bytes that frame must
// move. The work covers the rectangle the frame changed (rounded out to 8 pixels): its copy into the
// shared mask copy and into the previous copy (4 bytes a pixel each), the two buffers the kernels
// write (4 and 24 bytes a pixel) and their read-backs: 64 bytes a pixel of the rectangle; and each
// stamp reads and writes its square (8 bytes a pixel). The floor copies the mean of those bytes over
// the driven frames. BM_PatchFrameFloor/N is the old whole-mask figure, 64 bytes a mask pixel.
// Counters: ms a frame, its ratio to the floor, the floor's bytes, heap allocations a frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "coverage/GrassParticle.h"
#include "coverage/GrassPatchActivator.h"
#include "coverage/Kernels.h"
#include "coverage/PercentageChecker.h"
#include "coverage/PositionPainter.h"
#include "platform/core/core.h"
#include "platform/fx/fx.h"
#include "platform/paint/paint.h"
#include "platform/physics/physics.h"
#include "platform/render/gpu/gpu.h"
#include "platform/ui/ui.h"
#include "scenes/field_patch.h"

namespace {
std::atomic<std::uint64_t> allocations{0};
}

// Counts heap allocations, to show that a frame makes none once the first is done. Not inlined, so
// the compiler does not see malloc's memory reach operator delete's free as a mismatch.
[[gnu::noinline]] void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr float FieldSide = 12;   // metres, square
constexpr float Step = 2.5f / 60; // the mower's drive in a frame at full speed
constexpr int BytesPerPixel = 4 + 4 + (4 + 24) + (4 + 24);

std::shared_ptr<lv::Texture> plain(const char* name, int side, lv::Vec4 colour) {
    auto t = std::make_shared<lv::Texture>(name, side, side);
    t->fill(colour);
    return t;
}

// The field, its bend canvas, the patch, the checker and the mower with its painter.
void buildPatchScene(lv::Scene& s, int side) {
    scenes::patch::Plan plan;
    plan.center = {FieldSide / 2, 0, FieldSide / 2};
    plan.size = {FieldSide, FieldSide};
    plan.names = {"Field", "Bend", "Patch", "Clipping", "Checker"};
    plan.clipping = scenes::kit::ParticleLook{};
    plan.clipping.axis = lv::ParticleSystem::EmitAxis::Forward;
    plan.clipping.burst = 3;
    plan.clipping.maxParticles = 12;
    plan.fieldMaterial = std::make_shared<lv::Material>("Field", "Field");
    plan.fieldMaterial->setTexture("_NoGrassTex", plain("NoGrass", side, {0, 0, 0, 1}));
    plan.fieldMaterial->setTexture("_GrassTex", plain("Grass", 128, {0.3f, 0.7f, 0.2f, 1}));
    plan.bendMaterial = std::make_shared<lv::Material>("Bend", "Unlit");
    plan.bendMaterial->setTexture("_MainTex", plain("Bend", 64, {0, 0, 0, 1}));
    const scenes::patch::Canvases canvases = scenes::patch::buildCanvases(s, plan);
    scenes::patch::buildPatch(s, plan, canvases);

    lv::GameObject& bar = lv::ui::createElement("Bar", nullptr, {100, 100}, {200, 10});
    lv::Image& fill = bar.addComponent<lv::Image>();
    fill.filled = true;
    scenes::patch::buildChecker(s, plan, canvases, fill);

    lv::GameObject& mower = s.create("Mower");
    mower.transform().setPosition({1, 0, 1});
    mower.addComponent<lv::SphereCollider>(0.3f);
    mower.addComponent<lv::Rigidbody>().setKinematic(true);
    scenes::patch::addPainter(mower, 0.75f / FieldSide, 1.1f / FieldSide);
}

// The mower drives lanes up the field, a frame's drive at a time.
class Lane {
public:
    explicit Lane(lv::Transform& mower) : mower_(mower) {}
    void advance() {
        lv::Vec3 p = mower_.position();
        p.z += Step;
        if (p.z > FieldSide - 1) {
            p.z = 1;
            p.x = p.x + 0.6f > FieldSide - 1 ? 1 : p.x + 0.6f;
        }
        mower_.setPosition(p);
    }

private:
    lv::Transform& mower_;
};

struct FloorBuffers {
    explicit FloorBuffers(int side) {
        const std::size_t pixels = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
        for (std::size_t bytes : {4 * pixels, 4 * pixels, 4 * pixels, 4 * pixels, 24 * pixels, 24 * pixels}) {
            from.emplace_back(bytes, 1);
            to.emplace_back(bytes, 0);
        }
    }
    void copy() {
        for (std::size_t i = 0; i < from.size(); ++i)
            std::memcpy(to[i].data(), from[i].data(), from[i].size());
        benchmark::DoNotOptimize(to.back().data());
        benchmark::ClobberMemory();
    }
    std::vector<std::vector<std::uint8_t>> from, to;
};

// The best of many plain copies of bytes (split in two buffers' worth, read and written once).
double measureCopy(std::size_t bytes) {
    std::vector<std::uint8_t> from(std::max<std::size_t>(bytes, 64), 1), to(from.size(), 0);
    double best = 1e30;
    for (int i = 0; i < 200; ++i) {
        const Clock::time_point start = Clock::now();
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

void BM_PatchFrameFloor(benchmark::State& state, int side) {
    FloorBuffers buffers(side);
    buffers.copy();
    Clock::duration total{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        buffers.copy();
        total += Clock::now() - start;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(total).count() / static_cast<double>(state.iterations());
    state.counters["ms"] = ms;
    state.counters["ratio"] = 1;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * BytesPerPixel * side * side);
}

void BM_PatchFrame(benchmark::State& state, lv::gpu::Preference preference, int side) {
    const lv::gpu::Selection selection = lv::gpu::select(preference);
    if ((preference == lv::gpu::Preference::OpenGL) != (selection.backend == lv::gpu::Backend::OpenGL)) {
        state.SkipWithError(("no such backend here: " + selection.description).c_str());
        lv::gpu::shutdown();
        return;
    }
    double ms = 0, frameBytes = 0;
    std::uint64_t allocs = 0;
    {
        lv::Engine engine;
        engine.loadScene(engine.sceneList().add("Patch", [side](lv::Scene& s) { buildPatchScene(s, side); }));
        engine.run(3); // starts, enters, takes the first copy
        // A second of driving: every pool, texture and particle list has grown to its size.
        Lane lane(engine.find("Mower")->transform());
        for (int i = 0; i < 60; ++i) {
            lane.advance();
            engine.step();
        }
        lv::gpu::RenderTexture& mask =
            *engine.find("Field")->getComponent<lv::PaintCanvas>()->renderTexture(0);
        lv::gpu::RenderTexture& bend =
            *engine.find("Bend")->getComponent<lv::PaintCanvas>()->renderTexture(0);
        Clock::duration total{};
        double movedBytes = 0;
        const std::uint64_t before = allocations.load();
        for (auto _ : state) {
            lane.advance();
            const std::uint64_t maskSeen = mask.contentVersion, bendSeen = bend.contentVersion;
            const Clock::time_point start = Clock::now();
            engine.step();
            total += Clock::now() - start;
            const lv::gpu::PixelRect stamp = mask.changedSince(maskSeen), bent = bend.changedSince(bendSeen);
            const lv::gpu::PixelRect rect = stamp.aligned(8, side / 8 * 8, side / 8 * 8);
            movedBytes += 64.0 * rect.width() * rect.height() + 8.0 * stamp.width() * stamp.height() +
                          8.0 * bent.width() * bent.height();
        }
        allocs = allocations.load() - before;
        frameBytes = movedBytes / static_cast<double>(state.iterations());
        ms = std::chrono::duration<double, std::milli>(total).count() /
             static_cast<double>(state.iterations());
    }
    lv::paint::releaseResources();
    lv::gpu::shutdown();

    const double floorMs = measureCopy(static_cast<std::size_t>(frameBytes));
    state.counters["ms"] = ms;
    state.counters["floor_ms"] = floorMs;
    state.counters["floor_bytes"] = frameBytes;
    state.counters["ratio"] = ms / floorMs;
    state.counters["allocs"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
    state.SetLabel(selection.description);
}

const bool registered = [] {
    for (int side : {256, 512, 1024, 2048}) {
        const std::string size = std::to_string(side);
        benchmark::RegisterBenchmark(("BM_PatchFrameFloor/" + size).c_str(), [side](benchmark::State& st) {
            BM_PatchFrameFloor(st, side);
        })->Unit(benchmark::kMillisecond);
        for (auto [name, preference] :
             {std::pair{"cpu", lv::gpu::Preference::Cpu}, std::pair{"gl", lv::gpu::Preference::OpenGL}})
            benchmark::RegisterBenchmark(
                ("BM_PatchFrame/" + std::string(name) + "/" + size).c_str(),
                [preference, side](benchmark::State& st) { BM_PatchFrame(st, preference, side); })
                ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
