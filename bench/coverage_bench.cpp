// One frame of the mower inside a painted field patch, by mask size and GPU backend: the paint
// stamps, the coverage measurement and the clippings pass (engine.step() of a scene that holds only
// those). Beside it two floors, each a mean over the same frames as the frame itself:
// - the compute floor (floor_ms, and the row BM_PatchFrameFloor/N): the least arithmetic the frame
//   needs. The stamps the painter made in each frame (one or two a canvas, along its path), byte for
//   byte as the game's (checked: floor_exact), in SSE2 with 16-bit lanes, then one scan of the changed
//   rectangle against the previous copy (coverage count and changed pixels), then the copy of that
//   rectangle.
// - the copy floor (copy_ms): a plain copy of the bytes the frame moves (its changed rectangle,
//   rounded out to 8 pixels, into the shared mask copy and the previous copy, the two buffers the
//   kernels write and their read-backs: 64 bytes a pixel; each stamp's square: 8 bytes a pixel).
// BM_PatchFrameCopy/N is the old whole-mask figure, 64 bytes a mask pixel. The frame and floor rows time
// the same frames in every run: the lanes from the warm-up to the field's end (timedFrames()).
// Counters: ms a frame, its ratio to each floor, the copy's bytes, heap allocations a frame, and
// whole_passes: the whole-mask passes of the timed frames (0: every frame kept to its rectangle),
// fed_share: the share of frames the checker measured from the patch's scan (the CPU backend's one scan),
// changed_px and clippings: the pixels the patch found changed and the clippings played, a frame.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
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

using game::PositionPainter;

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
constexpr lv::Vec3 LaneStart{1, 0, 1}; // the mower's first place

std::shared_ptr<lv::Texture> plain(const char* name, int side, lv::Vec4 colour) {
    auto t = std::make_shared<lv::Texture>(name, side, side);
    t->fill(colour);
    return t;
}

// The field, its bend canvas, the patch, the checker and the mower with its painter.
void buildPatchScene(lv::Scene& s, int side) {
    game::scenes::patch::Plan plan;
    plan.center = {FieldSide / 2, 0, FieldSide / 2};
    plan.size = {FieldSide, FieldSide};
    plan.names = {"Field", "Bend", "Patch", "Clipping", "Checker"};
    plan.clipping = game::scenes::kit::ParticleLook{};
    plan.clipping.axis = lv::ParticleSystem::EmitAxis::Forward;
    plan.clipping.burst = 3;
    plan.clipping.maxParticles = 12;
    plan.fieldMaterial = std::make_shared<lv::Material>("Field", "Field");
    plan.fieldMaterial->setTexture("_NoGrassTex", plain("NoGrass", side, {0, 0, 0, 1}));
    plan.fieldMaterial->setTexture("_GrassTex", plain("Grass", 128, {0.3f, 0.7f, 0.2f, 1}));
    plan.bendMaterial = std::make_shared<lv::Material>("Bend", "Unlit");
    plan.bendMaterial->setTexture("_MainTex", plain("Bend", 64, {0, 0, 0, 1}));
    const game::scenes::patch::Canvases canvases = game::scenes::patch::buildCanvases(s, plan);
    game::scenes::patch::buildPatch(s, plan, canvases);

    lv::GameObject& bar = lv::ui::createElement("Bar", nullptr, {100, 100}, {200, 10});
    lv::Image& fill = bar.addComponent<lv::Image>();
    fill.filled = true;
    game::scenes::patch::buildChecker(s, plan, canvases, fill);

    lv::GameObject& mower = s.create("Mower");
    mower.transform().setPosition(LaneStart);
    mower.addComponent<lv::SphereCollider>(0.3f);
    mower.addComponent<lv::Rigidbody>().setKinematic(true);
    game::scenes::patch::addPainter(mower, 0.75f / FieldSide, 1.1f / FieldSide);
}

// The mower drives lanes up the field, a frame's drive at a time, from LaneStart.
class Lane {
public:
    explicit Lane(lv::Transform& mower) : mower_(mower) {}
    void advance() { mower_.setPosition(next(mower_.position())); }
    // A frame's drive on from p: up its lane, or the start of the next lane (after the last, the first).
    static lv::Vec3 next(lv::Vec3 p) {
        p.z += Step;
        if (p.z > FieldSide - 1) {
            p.z = 1;
            p.x = p.x + 0.6f > FieldSide - 1 ? 1 : p.x + 0.6f;
        }
        return p;
    }

private:
    lv::Transform& mower_;
};

constexpr int WarmUpFrames = 60; // driven before the timed frames

// The frames every run times: from where the warm-up leaves the mower to the end of the last lane, so
// each frame mows grass not yet cut (the second time over, most stamps change nothing) and every run
// does the same work whatever the machine's speed.
int timedFrames() {
    lv::Vec3 p = LaneStart;
    for (int i = 0; i < WarmUpFrames; ++i)
        p = Lane::next(p);
    int frames = 0;
    for (lv::Vec3 n = Lane::next(p); n.x >= p.x; p = n, n = Lane::next(p))
        ++frames;
    return frames;
}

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

// ---------------------------------------------------------------- the compute floor

// One stamp as paint::stamp lays it: the unturned soft dot, its centre and size in 16ths of a pixel,
// its bounding square, its tint in bytes.
struct Dot {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0, centerX = 0, centerY = 0, size = 0;
    int tint[4] = {};
    bool any = false;
};

int toByte(float v) {
    return std::isfinite(v) ? static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)) : 0;
}

Dot dotOf(const lv::Brush& brush, lv::Vec2 uv, int width, int height) {
    Dot d;
    uv = glm::clamp(uv, lv::Vec2(-1), lv::Vec2(2));
    d.size = static_cast<int>(
        std::lround(std::clamp(brush.scale, 0.0f, 1.0f) * static_cast<float>(width) * 16.0f));
    d.centerX = static_cast<int>(std::lround(uv.x * static_cast<float>(width) * 16.0f));
    d.centerY = static_cast<int>(std::lround(uv.y * static_cast<float>(height) * 16.0f));
    const double half = d.size / 16.0 * 4096 / 4096.0 / 2.0 + 1.0;
    d.x0 = std::max(0, static_cast<int>(std::floor(d.centerX / 16.0 - half)));
    d.y0 = std::max(0, static_cast<int>(std::floor(d.centerY / 16.0 - half)));
    d.x1 = std::min(width, static_cast<int>(std::ceil(d.centerX / 16.0 + half)));
    d.y1 = std::min(height, static_cast<int>(std::ceil(d.centerY / 16.0 + half)));
    for (int c = 0; c < 4; ++c)
        d.tint[c] = toByte(brush.color[c]);
    d.any = d.size >= 1 && d.x0 < d.x1 && d.y0 < d.y1;
    return d;
}

__m128i div255x8(__m128i v) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_set1_epi16(1)), _mm_srli_epi16(v, 8)), 8);
}

// Written apart from paint::stamp on purpose: the floor checks the game's bytes (floor_exact), so it
// shares none of the game's code. The dot laid over by alpha on RGBA8 texels: 8 pixels a step in 16-bit
// lanes, the texture's last pixels of a row (fewer than 8) one by one. Pixels out of the dot get alpha 0:
// laid over as they are.
void stampDot(std::uint8_t* texels, int width, const Dot& d) {
    if (!d.any) return;
    const int span = d.size * 4096;
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(127), full = _mm_set1_epi16(255);
    const __m128i tintA = _mm_set1_epi16(static_cast<short>(d.tint[3]));
    const __m128i colour = _mm_setr_epi16(static_cast<short>(d.tint[0]), static_cast<short>(d.tint[1]),
                                          static_cast<short>(d.tint[2]), 255, static_cast<short>(d.tint[0]),
                                          static_cast<short>(d.tint[1]), static_cast<short>(d.tint[2]), 255);
    for (int x = d.x0; x < d.x1; x += 8) {
        const int n = std::min(8, width - x);
        alignas(16) std::int32_t rx2[8];
        for (int i = 0; i < 8; ++i) {
            const int lx = ((x + i) * 16 + 8 - d.centerX) * 4096 + d.size * 2048;
            const int r = lx / d.size - 2048;
            rx2[i] = i >= n || lx < 0 || lx >= span ? 4194304 : r * r;
        }
        const __m128i c0 = _mm_load_si128(reinterpret_cast<const __m128i*>(rx2));
        const __m128i c1 = _mm_load_si128(reinterpret_cast<const __m128i*>(rx2 + 4));
        for (int y = d.y0; y < d.y1; ++y) {
            const int ly = (y * 16 + 8 - d.centerY) * 4096 + d.size * 2048;
            if (ly < 0 || ly >= span) continue;
            const int ry = ly / d.size - 2048;
            const __m128i base = _mm_set1_epi32(4194304 - ry * ry);
            __m128i f0 = _mm_sub_epi32(base, c0), f1 = _mm_sub_epi32(base, c1);
            f0 = _mm_and_si128(f0, _mm_cmpgt_epi32(f0, zero));
            f1 = _mm_and_si128(f1, _mm_cmpgt_epi32(f1, zero));
            const __m128i q = _mm_packs_epi32(_mm_srai_epi32(f0, 11), _mm_srai_epi32(f1, 11));
            const __m128i lo = _mm_mullo_epi16(q, q), hi = _mm_mulhi_epu16(q, q);
            const __m128i round = _mm_set1_epi32(2097152);
            __m128i qq0 = _mm_unpacklo_epi16(lo, hi), qq1 = _mm_unpackhi_epi16(lo, hi);
            qq0 = _mm_srli_epi32(_mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(qq0, 8), qq0), round), 22);
            qq1 = _mm_srli_epi32(_mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(qq1, 8), qq1), round), 22);
            const __m128i a =
                div255x8(_mm_add_epi16(_mm_mullo_epi16(_mm_packs_epi32(qq0, qq1), tintA), half));
            const __m128i a01 = _mm_unpacklo_epi16(a, a), a23 = _mm_unpackhi_epi16(a, a);
            const __m128i spread[4] = {_mm_unpacklo_epi32(a01, a01), _mm_unpackhi_epi32(a01, a01),
                                       _mm_unpacklo_epi32(a23, a23), _mm_unpackhi_epi32(a23, a23)};
            std::uint8_t* row = texels + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                          static_cast<std::size_t>(x)) *
                                             4;
            alignas(16) std::uint8_t tail[32];
            std::uint8_t* at = n == 8 ? row : tail;
            if (n < 8) std::memcpy(tail, row, static_cast<std::size_t>(n) * 4);
            for (int h = 0; h < 2; ++h) {
                const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * h));
                __m128i out[2];
                for (int k = 0; k < 2; ++k) {
                    const __m128i px = k == 0 ? _mm_unpacklo_epi8(dst, zero) : _mm_unpackhi_epi8(dst, zero);
                    const __m128i al = spread[h * 2 + k];
                    out[k] =
                        div255x8(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(colour, al),
                                                             _mm_mullo_epi16(px, _mm_sub_epi16(full, al))),
                                               half));
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16 * h), _mm_packus_epi16(out[0], out[1]));
            }
            if (n < 8) std::memcpy(row, tail, static_cast<std::size_t>(n) * 4);
        }
    }
}

// The frame's scan of the changed rectangle (x0, y0, x1, y1) of the mask against the previous copy:
// pixels covered (red 128 or more) and pixels changed, 16 at a time; then the rectangle's copy.
struct ScanResult {
    long covered = 0, changed = 0;
};
ScanResult scanAndCopy(const std::uint8_t* mask, std::uint8_t* previous, int width, int x0, int y0, int x1,
                       int y1) {
    ScanResult r;
    const __m128i reds = _mm_set1_epi32(0xff), high = _mm_set1_epi32(0x80);
    for (int y = y0; y < y1; ++y) {
        const std::size_t first =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x0)) *
            4;
        const std::uint8_t* now = mask + first;
        std::uint8_t* before = previous + first;
        const int bytes = (x1 - x0) * 4;
        __m128i covered = _mm_setzero_si128(), changed = _mm_setzero_si128();
        for (int i = 0; i < bytes; i += 16) { // x0 and x1 are multiples of 8
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(before + i));
            const __m128i red = _mm_and_si128(a, reds);
            covered = _mm_sub_epi32(covered, _mm_cmpeq_epi32(_mm_and_si128(red, high), high));
            changed = _mm_sub_epi32(
                changed, _mm_xor_si128(_mm_cmpeq_epi32(red, _mm_and_si128(b, reds)), _mm_set1_epi32(-1)));
        }
        alignas(16) std::int32_t c[4], d[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(c), covered);
        _mm_store_si128(reinterpret_cast<__m128i*>(d), changed);
        r.covered += c[0] + c[1] + c[2] + c[3];
        r.changed += d[0] + d[1] + d[2] + d[3];
        std::memcpy(before, now, static_cast<std::size_t>(bytes));
    }
    return r;
}

// What the floor needs of a driven frame: its stamps on the mask and on the bend canvas (the painter's
// own, along its path: none, one or a few a frame).
struct FloorFrame {
    std::vector<Dot> mask, bend;
};

// The floor over frames, from the masks' bytes before the first (previous: the mask's previous
// copy); returns the mean ms a frame and leaves the floor's bytes in mask, previous and bend.
double runFloor(const std::vector<FloorFrame>& frames, std::vector<std::uint8_t>& mask,
                std::vector<std::uint8_t>& previous, std::vector<std::uint8_t>& bend, int side,
                int bendSide) {
    Clock::duration total{};
    long seen = 0;
    for (const FloorFrame& f : frames) {
        const Clock::time_point start = Clock::now();
        for (const Dot& d : f.bend)
            stampDot(bend.data(), bendSide, d);
        int x0 = side, y0 = side, x1 = 0, y1 = 0; // the square round the mask's stamps
        for (const Dot& d : f.mask) {
            stampDot(mask.data(), side, d);
            if (!d.any) continue;
            x0 = std::min(x0, d.x0);
            y0 = std::min(y0, d.y0);
            x1 = std::max(x1, d.x1);
            y1 = std::max(y1, d.y1);
        }
        if (x0 < x1) {
            const ScanResult r =
                scanAndCopy(mask.data(), previous.data(), side, x0 / 8 * 8, y0 / 8 * 8,
                            std::min(side, (x1 + 7) / 8 * 8), std::min(side, (y1 + 7) / 8 * 8));
            seen += r.covered + r.changed;
        }
        benchmark::DoNotOptimize(mask.data());
        benchmark::DoNotOptimize(bend.data());
        benchmark::ClobberMemory();
        total += Clock::now() - start;
    }
    benchmark::DoNotOptimize(seen);
    return std::chrono::duration<double, std::milli>(total).count() /
           static_cast<double>(std::max<std::size_t>(frames.size(), 1));
}

// ---------------------------------------------------------------- rows

void BM_PatchFrameCopy(benchmark::State& state, int side) {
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

// The patch scene driven for a second, so that every pool, texture and particle list has grown to
// its size; then frames on the lane, each told to onFrame(engine, its stamps) around its step.
class DrivenPatch {
public:
    explicit DrivenPatch(int side) : side_(side) {
        engine_.loadScene(
            engine_.sceneList().add("Patch", [side](lv::Scene& s) { buildPatchScene(s, side); }));
        engine_.run(3); // starts, enters, takes the first copy
        lane_ = std::make_unique<Lane>(engine_.find("Mower")->transform());
        for (int i = 0; i < WarmUpFrames; ++i) {
            lane_->advance();
            engine_.step();
        }
        painter_ = engine_.find("Mower")->getComponent<PositionPainter>();
    }
    lv::Engine& engine() { return engine_; }
    // Passes over the whole mask so far, by the checker and the patch.
    std::int64_t wholePasses() {
        return engine_.findObjectOfType<game::PercentageChecker>()->wholeMaskPasses() +
               engine_.findObjectOfType<game::GrassPatchActivator>()->wholeMaskPasses();
    }
    lv::gpu::RenderTexture& mask() {
        return *engine_.find("Field")->getComponent<lv::PaintCanvas>()->renderTexture(0);
    }
    lv::gpu::RenderTexture& bend() {
        return *engine_.find("Bend")->getComponent<lv::PaintCanvas>()->renderTexture(0);
    }
    // Pixels the patch found changed in the last frame, and clippings played so far.
    std::size_t changedPixels() {
        return engine_.findObjectOfType<game::GrassPatchActivator>()->changedPixels().size();
    }
    std::int64_t clippingPlays() {
        std::int64_t plays = 0;
        for (const auto& system : engine_.findObjectOfType<game::GrassPatchActivator>()->particlePool)
            plays += system->playCount();
        return plays;
    }
    // Frames the checker measured from the patch's published changes.
    std::int64_t fedPasses() { return engine_.findObjectOfType<game::PercentageChecker>()->fedPasses(); }
    void advance() { lane_->advance(); }
    // The stamps the painter made in the last step.
    FloorFrame stamps() const {
        FloorFrame f;
        if (!painter_) return f;
        const auto dots = [](const lv::Ref<lv::PaintCanvas>& canvas, const lv::Brush& brush,
                             const std::vector<lv::Vec3>& points) {
            std::vector<Dot> made;
            const lv::PaintCanvas* c = canvas.get();
            if (!c) return made;
            const lv::gpu::RenderTexture& t = *c->renderTexture(0);
            for (const lv::Vec3& at : points) {
                bool off = false;
                made.push_back(dotOf(brush, c->textureCoordinate(at, off), t.width(), t.height()));
            }
            return made;
        };
        f.bend = dots(painter_->_bendCanvas, painter_->_bendBrush, painter_->bendStamps());
        f.mask = dots(painter_->_removeCanvas, painter_->_removeBrush, painter_->removalStamps());
        return f;
    }

private:
    int side_;
    lv::Engine engine_;
    std::unique_ptr<Lane> lane_;
    PositionPainter* painter_ = nullptr;
};

// The compute floor alone, frame by frame beside the game's frames on the same lane (those are not
// timed): the row's time is the floor's, a mean over its frames.
void BM_PatchFrameFloor(benchmark::State& state, int side) {
    lv::gpu::select(lv::gpu::Preference::Cpu);
    double exact = 0;
    {
        DrivenPatch patch(side);
        std::vector<std::uint8_t> mask = patch.mask().readPixels(), bend = patch.bend().readPixels();
        std::vector<std::uint8_t> previous = mask;
        const int bendSide = patch.bend().width();
        std::vector<FloorFrame> one(1);
        for (auto _ : state) {
            patch.advance();
            patch.engine().step();
            one[0] = patch.stamps();
            const double ms = runFloor(one, mask, previous, bend, side, bendSide);
            state.SetIterationTime(ms / 1000.0);
        }
        exact = mask == patch.mask().readPixels() && bend == patch.bend().readPixels() ? 1 : 0;
    }
    lv::paint::releaseResources();
    lv::gpu::shutdown();
    state.counters["floor_exact"] = exact;
}

// ms a frame of the copy of its bytes: the mean of many plain copies (read and written once).
double measureCopyMean(std::size_t bytes) {
    std::vector<std::uint8_t> from(std::max<std::size_t>(bytes, 64), 1), to(from.size(), 0);
    Clock::duration total{};
    constexpr int Copies = 200;
    for (int i = 0; i < Copies; ++i) {
        const Clock::time_point start = Clock::now();
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        total += Clock::now() - start;
    }
    return std::chrono::duration<double, std::milli>(total).count() / Copies;
}

void BM_PatchFrame(benchmark::State& state, lv::gpu::Preference preference, int side) {
    const lv::gpu::Selection selection = lv::gpu::select(preference);
    if ((preference == lv::gpu::Preference::OpenGL) != (selection.backend == lv::gpu::Backend::OpenGL)) {
        state.SkipWithError(("no such backend here: " + selection.description).c_str());
        lv::gpu::shutdown();
        return;
    }
    double ms = 0, frameBytes = 0, floorMs = 0, exact = 0, whole = 0, fedShare = 0, changedShare = 0,
           plays = 0;
    std::uint64_t allocs = 0;
    {
        DrivenPatch patch(side);
        lv::gpu::RenderTexture& mask = patch.mask();
        lv::gpu::RenderTexture& bend = patch.bend();
        std::vector<std::uint8_t> floorMask = mask.readPixels(), floorBend = bend.readPixels();
        std::vector<std::uint8_t> floorPrevious = floorMask;
        std::vector<FloorFrame> frames;
        const std::int64_t wholeBefore = patch.wholePasses(), fedBefore = patch.fedPasses();
        const std::int64_t playsBefore = patch.clippingPlays();
        Clock::duration total{};
        double movedBytes = 0, changed = 0;
        for (auto _ : state) {
            patch.advance();
            const std::uint64_t maskSeen = mask.contentVersion, bendSeen = bend.contentVersion;
            const std::uint64_t before = allocations.load();
            const Clock::time_point start = Clock::now();
            patch.engine().step();
            total += Clock::now() - start;
            allocs += allocations.load() - before;
            frames.push_back(patch.stamps());
            changed += static_cast<double>(patch.changedPixels());
            const lv::gpu::PixelRect stamp = mask.changedSince(maskSeen), bent = bend.changedSince(bendSeen);
            const lv::gpu::PixelRect rect = stamp.aligned(8, side / 8 * 8, side / 8 * 8);
            movedBytes += 64.0 * rect.width() * rect.height() + 8.0 * stamp.width() * stamp.height() +
                          8.0 * bent.width() * bent.height();
        }
        frameBytes = movedBytes / static_cast<double>(state.iterations());
        changedShare = changed / static_cast<double>(state.iterations());
        plays = static_cast<double>(patch.clippingPlays() - playsBefore) /
                static_cast<double>(state.iterations());
        whole = static_cast<double>(patch.wholePasses() - wholeBefore);
        fedShare =
            static_cast<double>(patch.fedPasses() - fedBefore) / static_cast<double>(state.iterations());
        ms = std::chrono::duration<double, std::milli>(total).count() /
             static_cast<double>(state.iterations());
        // The compute floor over the same frames, from the same bytes: it must end with the game's.
        floorMs = runFloor(frames, floorMask, floorPrevious, floorBend, side, bend.width());
        exact = floorMask == mask.readPixels() && floorBend == bend.readPixels() ? 1 : 0;
    }
    lv::paint::releaseResources();
    lv::gpu::shutdown();

    const double copyMs = measureCopyMean(static_cast<std::size_t>(frameBytes));
    state.counters["ms"] = ms;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio"] = ms / floorMs;
    state.counters["floor_exact"] = exact;
    state.counters["copy_ms"] = copyMs;
    state.counters["copy_bytes"] = frameBytes;
    state.counters["copy_ratio"] = ms / copyMs;
    state.counters["whole_passes"] = whole;
    state.counters["fed_share"] = fedShare;
    state.counters["changed_px"] = changedShare;
    state.counters["clippings"] = plays;
    state.counters["allocs"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
    state.SetLabel(selection.description);
}

const bool registered = [] {
    const int frames = timedFrames();
    for (int side : {256, 512, 1024, 2048}) {
        const std::string size = fmt::format("{}", side);
        benchmark::RegisterBenchmark(("BM_PatchFrameCopy/" + size).c_str(), [side](benchmark::State& st) {
            BM_PatchFrameCopy(st, side);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_PatchFrameFloor/" + size).c_str(),
                                     [side](benchmark::State& st) { BM_PatchFrameFloor(st, side); })
            ->Unit(benchmark::kMicrosecond)
            ->UseManualTime()
            ->Iterations(frames);
        for (auto [name, preference] :
             {std::pair{"cpu", lv::gpu::Preference::Cpu}, std::pair{"gl", lv::gpu::Preference::OpenGL}})
            benchmark::RegisterBenchmark(
                ("BM_PatchFrame/" + std::string(name) + "/" + size).c_str(),
                [preference, side](benchmark::State& st) { BM_PatchFrame(st, preference, side); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(frames);
    }
    return true;
}();

} // namespace
