// GPU module primitives at 1024 x 1024 on each backend, each beside a floor measured in the same run:
// a plain copy of the bytes the operation moves.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/render/gpu/gpu.h"

namespace {

using namespace lv::gpu;

constexpr int kSize = 1024;
constexpr size_t kTexels = static_cast<size_t>(kSize) * kSize;

bool selectFor(benchmark::State& state) {
    const Backend wanted = state.range(0) == 0 ? Backend::Cpu : Backend::OpenGL;
    if (select(wanted == Backend::OpenGL ? Preference::OpenGL : Preference::Cpu).backend == wanted)
        return true;
    state.SkipWithError("no OpenGL context can be made here");
    return false;
}

std::shared_ptr<RenderTexture> texture() {
    RenderTextureDesc desc;
    desc.width = desc.height = kSize;
    desc.enableRandomWrite = true;
    auto t = std::make_shared<RenderTexture>("Bench", desc);
    t->create();
    t->writePixels(std::vector<std::uint8_t>(kTexels * 4, 100));
    return t;
}

// One float per texel from the red channel, through a texture view (no lookup by name per texel).
const char* const kRedGlsl = R"(#version 430
layout(local_size_x = 8, local_size_y = 8) in;
layout(rgba8) uniform readonly image2D Input;
layout(std430) buffer Out { float v[]; };
void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    v[p.y * 1024 + p.x] = imageLoad(Input, p).r;
}
)";

void redGroup(const KernelContext& ctx, int gx, int gy) {
    const TextureView in = ctx.texture("Input");
    auto* out = reinterpret_cast<float*>(ctx.buffer("Out"));
    for (int y = gy * 8; y < gy * 8 + 8; ++y)
        for (int x = gx * 8; x < gx * 8 + 8; ++x)
            out[static_cast<size_t>(y) * kSize + x] = in.load(x, y).x;
}

void BM_Dispatch(benchmark::State& state) {
    if (!selectFor(state)) return;
    {
        auto input = texture();
        ComputeBuffer out(kTexels, 4);
        ComputeShader shader("Bench", {{"Red", kRedGlsl, redGroup}});
        shader.setTexture(0, "Input", input);
        shader.setBuffer(0, "Out", out);
        std::vector<float> back(kTexels);
        for (auto _ : state) {
            shader.dispatch(0, kSize / 8, kSize / 8, 1);
            out.getData(back);
            benchmark::DoNotOptimize(back.data());
        }
    }
    shutdown();
}
BENCHMARK(BM_Dispatch)->Arg(0)->Arg(1)->ArgName("gl")->Unit(benchmark::kMillisecond);

// Floor of a dispatch and read-back: read the texels, write the floats, copy the floats back.
void BM_FloorDispatch(benchmark::State& state) {
    std::vector<std::uint8_t> in(kTexels * 4, 100);
    std::vector<float> out(kTexels), back(kTexels);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        std::memcpy(back.data(), out.data(), out.size() * 4);
        benchmark::DoNotOptimize(back.data());
    }
}
BENCHMARK(BM_FloorDispatch)->Unit(benchmark::kMillisecond);

// A render texture copied into a new one each frame, as a per-frame mask copy is.
void BM_CopyToNewTexture(benchmark::State& state) {
    if (!selectFor(state)) return;
    {
        auto src = texture();
        for (auto _ : state) {
            auto copy = std::make_shared<RenderTexture>("Copy", src->descriptor());
            copy->create();
            Graphics::copyTexture(*src, *copy);
            benchmark::DoNotOptimize(copy.get());
        }
    }
    shutdown();
}
BENCHMARK(BM_CopyToNewTexture)->Arg(0)->Arg(1)->ArgName("gl")->Unit(benchmark::kMillisecond);

void BM_FloorCopy(benchmark::State& state) {
    std::vector<std::uint8_t> a(kTexels * 4, 100), b(kTexels * 4);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_FloorCopy)->Unit(benchmark::kMillisecond);

} // namespace
