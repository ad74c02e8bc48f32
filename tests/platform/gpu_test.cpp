// GPU resources, copies, render targets and kernels on both backends (suites Gpu, GpuOpenGL, GpuKernels).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <atomic>
#include <cstring>
#include <fmt/format.h>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/render/gpu/gpu.h"

using namespace lv;
using namespace lv::gpu;

namespace {

// Selects a backend; OpenGL must be available: where no context can be made this fails, not skips.
::testing::AssertionResult selectBackend(Backend backend) {
    // A preference is a request and select may settle on another backend, so the result is
    // compared with what was asked. The description carries the reason into the failure text.
    const Selection s = select(backend == Backend::OpenGL ? Preference::OpenGL : Preference::Cpu);
    if (s.backend == backend) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "no OpenGL 4.3 context can be made on this machine (" << s.description
           << "); the OpenGL tests need Mesa's EGL and GL libraries";
}

// Runs a test once per backend. The locals of a test body are destroyed before TearDown, so its
// textures and buffers go while their backend is still up.
class Gpu : public ::testing::TestWithParam<Backend> {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so no GL call is made without a
    // context.
    void SetUp() override { ASSERT_TRUE(selectBackend(GetParam())); }
    void TearDown() override {
        shutdown();
        // Zero brings back the default thread count, so a count set by one test does not reach the
        // next.
        setCpuThreads(0);
    }
};

// For tests that make sense on OpenGL alone; it sets up and cleans up in the same way as Gpu,
// without the parameter.
class GpuOpenGL : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(selectBackend(Backend::OpenGL)); }
    void TearDown() override {
        shutdown();
        setCpuThreads(0);
    }
};

// Returns a texture that already has storage on the current backend, so a backend must be selected
// first or the CPU one is used. Random write is on so that kernels can bind it as an image.
std::shared_ptr<RenderTexture> makeTexture(int width, int height, ColorFormat format = ColorFormat::RGBA8,
                                           bool linearFiltering = false) {
    RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    desc.linearFiltering = linearFiltering;
    desc.enableRandomWrite = true;
    auto t = std::make_shared<RenderTexture>("Test", desc);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(t->create());
    return t;
}

// Copies the bit patterns without converting, so negative and large floats survive exactly. Each
// value takes 4 bytes.
std::vector<std::uint8_t> bytesOf(const std::vector<float>& values) {
    std::vector<std::uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// The reverse of bytesOf. Bytes beyond the last whole group of 4 are dropped.
std::vector<float> floatsOf(const std::vector<std::uint8_t>& bytes) {
    std::vector<float> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

// Turns an expected error into text that can be searched or compared. Exceptions that are not
// runtime_error pass through and fail the test, and the fallback text matches none of the messages
// looked for.
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// ---------------------------------------------------------------- the test kernel and its C++ twin

// Reads Input, writes r * gain + g per pixel into Sums and (1 - r, g * gain, b, 1) into Output. The
// images share the default unit, so the module assigns units; the block's binding is kept.
// gain is 0.5 in the tests, so the products are exact whether or not a compiler fuses them.
const char* const kTestGlsl = R"(#version 430
layout(local_size_x = 8, local_size_y = 8) in;
layout(rgba8) uniform readonly image2D Input;
layout(rgba8) uniform writeonly image2D Output;
layout(std430, binding = 3) buffer Sums { float sums[]; };
uniform float width;
uniform float gain;
void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    vec4 c = imageLoad(Input, p);
    sums[p.y * int(width) + p.x] = c.r * gain + c.g;
    imageStore(Output, p, vec4(1.0 - c.r, c.g * gain, c.b, 1.0));
}
)";

// Runs one group per call and loops over its 8 x 8 pixels, where the GLSL runs once per pixel. A
// change to the arithmetic of one must be made in the other too, since their results are compared
// byte for byte.
void testTwin(const KernelContext& ctx, int groupX, int groupY) {
    const int width = static_cast<int>(ctx.getFloat("width"));
    const float gain = ctx.getFloat("gain");
    std::uint8_t* sums = ctx.buffer("Sums");
    for (int ty = 0; ty < 8; ++ty)
        for (int tx = 0; tx < 8; ++tx) {
            // Group (2, 1) with local pixel (7, 7) gives (23, 15), the last pixel of the 24 x 16
            // image.
            const int x = groupX * 8 + tx, y = groupY * 8 + ty;
            const Vec4 c = ctx.load("Input", x, y);
            const float sum = c.x * gain + c.y;
            // The buffer comes as raw bytes, so the float is copied in at 4 times its index. Pixel
            // (23, 15) has index 15 * 24 + 23 = 383 and starts at byte 1532.
            std::memcpy(sums + 4 * (static_cast<size_t>(y) * width + x), &sum, 4);
            ctx.store("Output", x, y, {1.0f - c.x, c.y * gain, c.z, 1.0f});
        }
}

ComputeShader makeTestShader() {
    // The kernel under test comes second, so its index is 1 and code that mixes up kernels or
    // falls back to index 0 fails. The first has neither source nor twin, as it is never
    // dispatched.
    return ComputeShader("Test", {{"Other", "", nullptr}, {"Mix", kTestGlsl, testTwin}});
}

// Both sizes are multiples of 8, so whole groups cover the image, and unequal sides expose a swap
// of width and height.
constexpr int kW = 24, kH = 16; // not square, three by two groups

// Holds plain copies of the results, so they can be compared after the backend that made them has
// shut down.
struct KernelRun {
    std::vector<std::uint8_t> sums;
    std::vector<std::uint8_t> output;
    std::uint64_t outputVersion = 0;
};

// Gives the channels different gradients, so a swapped channel, row or column changes the result.
// Red and blue wrap at 256: pixel (23, 15) has red 358 - 256 = 102, green 95 and blue 345 - 256 =
// 89.
std::vector<std::uint8_t> inputPattern() {
    std::vector<std::uint8_t> px(kW * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            std::uint8_t* p = &px[(static_cast<size_t>(y) * kW + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 11 + y * 7);
            p[1] = static_cast<std::uint8_t>(255 - x * 5 - y * 3);
            p[2] = static_cast<std::uint8_t>(x * y);
            p[3] = 255;
        }
    return px;
}

// Makes the resources, binds them, dispatches and reads back on whichever backend is current. The
// caller selects the backend, and the thread count, beforehand.
KernelRun runTestKernel() {
    ComputeShader shader = makeTestShader();
    const int k = shader.findKernel("Mix");
    auto input = makeTexture(kW, kH);
    auto output = makeTexture(kW, kH);
    input->writePixels(inputPattern());
    ComputeBuffer sums(kW * kH, 4);
    shader.setTexture(k, "Input", input);
    shader.setTexture(k, "Output", output);
    shader.setBuffer(k, "Sums", sums);
    shader.setFloat(k, "width", static_cast<float>(kW));
    shader.setFloat(k, "gain", 0.5f);
    const std::uint64_t before = output->contentVersion;
    // Dispatch counts groups, not pixels: 3 x 2 groups of 8 x 8 cover the 24 x 16 image exactly.
    shader.dispatch(k, kW / 8, kH / 8, 1);
    KernelRun run;
    run.sums.resize(kW * kH * 4);
    sums.getData(run.sums);
    run.output = output->readPixels();
    // The rise since just before the dispatch, so earlier changes to the version do not count.
    run.outputVersion = output->contentVersion - before;
    return run;
}

// The label becomes part of the test's name, where GoogleTest accepts just letters, digits and
// underscores.
std::string backendLabel(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::OpenGL ? "OpenGL" : "Cpu";
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Backends, Gpu, ::testing::Values(Backend::OpenGL, Backend::Cpu), backendLabel);

// ---------------------------------------------------------------- selection

TEST_P(Gpu, SelectLogsOneInfoLineNamingTheBackend) {
    // SetUp has selected the backend already, so the capture starts here and sees the line of the
    // second selection alone. Choosing the backend already in use must log as well.
    LogCapture log;
    ASSERT_TRUE(selectBackend(GetParam()));
    EXPECT_EQ(current(), GetParam());
    int lines = 0;
    std::string text;
    for (const LogRecord& r : log.records())
        if (r.level == LogLevel::Info && r.text.starts_with("GPU: ")) {
            ++lines;
            text = r.text;
        }
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(
        text.starts_with(GetParam() == Backend::OpenGL ? "GPU: OpenGL 4." : "GPU: CPU reference backend ("))
        << text;
}

TEST(GpuKernels, CpuIsTheBackendUntilOneIsSelectedAndAfterShutdown) {
    // These tests have no fixture, so each clears what an earlier one may have left and restores
    // the defaults at its end.
    shutdown();
    EXPECT_EQ(current(), Backend::Cpu);
    // The count is set before select, because the description that select returns and logs names
    // it.
    setCpuThreads(3);
    LogCapture log;
    EXPECT_EQ(select(Preference::Cpu).description, "CPU reference backend (3 threads)");
    EXPECT_TRUE(log.contains("GPU: CPU reference backend (3 threads)", LogLevel::Info));
    setCpuThreads(0);
    shutdown();
}

// ---------------------------------------------------------------- textures and buffers

TEST_P(Gpu, WrittenPixelsReadBackInEveryFormat) {
    // The float rows include negative values and values above 1, which a path through normalised
    // bytes would clamp. An odd, unequal size also exposes mistakes in row length or row order.
    const struct {
        ColorFormat format;
        std::vector<std::uint8_t> bytes; // 5 x 3 texels
    } cases[] = {
        {ColorFormat::RGBA8,
         [] {
             std::vector<std::uint8_t> b(5 * 3 * 4);
             for (size_t i = 0; i < b.size(); ++i)
                 b[i] = static_cast<std::uint8_t>(i * 37 + 5);
             return b;
         }()},
        {ColorFormat::RFloat, bytesOf({-2.5f, 0, 0.1f, 1, 7, 1e-7f, 3, 4, 5, 6, 7, 8, 9, 10, 0.33f})},
        {ColorFormat::RGBAFloat,
         [] {
             std::vector<float> f(5 * 3 * 4);
             for (size_t i = 0; i < f.size(); ++i)
                 f[i] = static_cast<float>(i) * 0.37f - 4.0f;
             return bytesOf(f);
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        auto t = makeTexture(5, 3, c.format);
        ASSERT_EQ(t->byteSize(), c.bytes.size());
        // Read before the first write, so the zeros are those of the new storage.
        EXPECT_EQ(t->readPixels(), std::vector<std::uint8_t>(c.bytes.size(), 0))
            << "new storage reads as zeros";
        const std::uint64_t before = t->contentVersion;
        t->writePixels(c.bytes);
        EXPECT_GT(t->contentVersion, before);
        EXPECT_EQ(t->readPixels(), c.bytes);
        // The size must match exactly: even one 4-byte step too short is refused.
        EXPECT_THROW(t->writePixels(std::vector<std::uint8_t>(c.bytes.size() - 4)), std::runtime_error);
        t->release();
        EXPECT_FALSE(t->isCreated());
        EXPECT_EQ(t->nativeHandle(), 0u);
    }
}

TEST_P(Gpu, HandleIsTheGlTextureOnOpenGLOnlyAndHoldsZerosWhenNew) {
    auto old = makeTexture(4, 4);
    old->writePixels(std::vector<std::uint8_t>(64, 200));
    old->release(); // its storage may be reused by the next texture of that size
    auto t = makeTexture(4, 4);
    if (GetParam() == Backend::OpenGL) {
        // Fatal on failure, because the calls below need a real texture to read from.
        ASSERT_TRUE(glIsTexture(t->nativeHandle()));
        // Filled with ones first, so a read that does nothing cannot pass for zeros. 4 x 4 texels
        // of 4 bytes make 64.
        std::vector<std::uint8_t> texels(64, 1);
        glBindTexture(GL_TEXTURE_2D, t->nativeHandle());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        EXPECT_EQ(texels, std::vector<std::uint8_t>(64, 0));
    } else {
        EXPECT_EQ(t->nativeHandle(), 0u);
    }
    EXPECT_EQ(t->readPixels(), std::vector<std::uint8_t>(64, 0));
}

TEST_P(Gpu, BufferStartsZeroedAndRoundTrips) {
    ComputeBuffer b(6, 4);
    // The -1 shows that the zeros were written by getData and did not just stand there already.
    std::vector<float> out(6, -1.0f);
    b.getData(out);
    EXPECT_EQ(out, std::vector<float>(6, 0.0f));
    const std::vector<float> in = {1.5f, -2, 3, 4, 5, 6};
    b.setData(in.data(), in.size() * 4);
    b.getData(out);
    EXPECT_EQ(out, in);
    std::vector<float> head(2, 0.0f); // a shorter read takes the first elements
    b.getData(head);
    EXPECT_EQ(head, std::vector<float>({1.5f, -2}));
    // A stride must be a positive multiple of 4: 0 fails the first condition, 6 the second.
    for (size_t stride : {size_t{0}, size_t{6}})
        EXPECT_THROW(ComputeBuffer(4, stride), std::invalid_argument) << stride;
}

// A rectangle of a 2D buffer comes back in place and nothing round it is touched; rows that would
// run past the end are cut.
TEST_P(Gpu, BufferRowsReadARectangleInPlace) {
    constexpr int W = 10, H = 6;
    ComputeBuffer b(W * H, 4);
    std::vector<float> in(W * H);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(i);
    b.setData(in.data(), in.size() * 4);
    std::vector<float> out(W * H, -1.0f);
    // Index 2 * 10 + 3 = 23, the rectangle's first element, which lies at byte 92.
    const size_t first = 2 * W + 3; // columns 3..6 of rows 2..4
    // The sizes are in bytes: start, length of a row, distance between rows, then the number of
    // rows. Three rows of 16 bytes are read at 92, 132 and 172 and land at the same distances in
    // the destination.
    b.getRows(&out[first], first * 4, 4 * 4, W * 4, 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool inside = x >= 3 && x < 7 && y >= 2 && y < 5;
            EXPECT_EQ(out[static_cast<size_t>(y * W + x)],
                      inside ? in[static_cast<size_t>(y * W + x)] : -1.0f)
                << x << ", " << y;
        }
    std::vector<float> tail(W * H, -1.0f);
    // The row starts at byte 232 and its 8 bytes end at 240, the end of the buffer. The next would
    // start at 272. The destination ends there too, so a row that was not cut would write past the
    // vector.
    b.getRows(&tail[5 * W + 8], (5 * W + 8) * 4, 2 * 4, W * 4, 4); // only row 5 exists
    EXPECT_EQ(tail[5 * W + 8], in[5 * W + 8]);
    EXPECT_EQ(tail[5 * W + 9], in[5 * W + 9]);
}

// ---------------------------------------------------------------- copies

TEST_P(Gpu, CopyTextureUploadsAndCopiesRenderTextures) {
    Texture source("Source", 4, 2);
    // The factor 9 is odd, so the 32 bytes all differ even after wrapping, and a flipped row or
    // swapped channel shows.
    for (size_t i = 0; i < source.pixels().size(); ++i)
        source.pixels()[i] = static_cast<std::uint8_t>(i * 9 + 1);
    auto first = makeTexture(4, 2);
    auto second = makeTexture(4, 2);
    Graphics::copyTexture(source, *first);
    EXPECT_EQ(first->readPixels(), source.pixels());
    const std::uint64_t before = second->contentVersion;
    Graphics::copyTexture(*first, *second);
    EXPECT_EQ(second->readPixels(), source.pixels());
    EXPECT_GT(second->contentVersion, before);
    auto fresh = makeTexture(4, 2); // never written: a copy of it is zeros
    // The target still holds the source's pixels, so the zeros must really be copied over them.
    Graphics::copyTexture(*fresh, *second);
    EXPECT_EQ(second->readPixels(), std::vector<std::uint8_t>(4 * 2 * 4, 0));

    // 2 x 4 has as many bytes as 4 x 2, so a check of the total size would not catch it; width and
    // height must be compared.
    auto wrongSize = makeTexture(2, 4);
    EXPECT_THROW(Graphics::copyTexture(source, *wrongSize), std::runtime_error);
    EXPECT_THROW(Graphics::copyTexture(*first, *wrongSize), std::runtime_error);
}

TEST_P(Gpu, CopyConvertsBetweenFormats) {
    const struct {
        const char* name;
        ColorFormat from, to;
        bool fromPlainTexture; // an uploaded Texture rather than a render texture
        // One texel as raw bytes in the layout of its format: 4 bytes for RGBA8 or RFloat, 16 for
        // RGBAFloat.
        std::vector<std::uint8_t> texel;
        // Bytes become v / 255, so 51 gives 0.2. Floats are clamped to 0..1, scaled by 255 and
        // rounded: 0.25 gives 63.75 and so 64, while 70.5 goes to 70 and 127.5 to 128, the even
        // neighbours. A red texture supplies 0 for green and blue and 1 for alpha.
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {"bytes to floats",
         ColorFormat::RGBA8,
         ColorFormat::RGBAFloat,
         false,
         {0, 51, 255, 128},
         bytesOf({0, 51 / 255.0f, 1, 128 / 255.0f})},
        {"uploaded bytes to floats",
         ColorFormat::RGBA8,
         ColorFormat::RGBAFloat,
         true,
         {0, 51, 255, 128},
         bytesOf({0, 51 / 255.0f, 1, 128 / 255.0f})},
        {"bytes to red float",
         ColorFormat::RGBA8,
         ColorFormat::RFloat,
         false,
         {51, 10, 20, 30},
         bytesOf({0.2f})},
        {"floats to bytes, clamped, ties to even",
         ColorFormat::RGBAFloat,
         ColorFormat::RGBA8,
         false,
         bytesOf({-1, 1.5f, 70.5f / 255.0f, 0.5f}),
         {0, 255, 70, 128}},
        {"red float to bytes",
         ColorFormat::RFloat,
         ColorFormat::RGBA8,
         false,
         bytesOf({0.25f}),
         {64, 0, 0, 255}},
        {"red float to floats", ColorFormat::RFloat, ColorFormat::RGBAFloat, false, bytesOf({-3}),
         bytesOf({-3, 0, 0, 1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dst = makeTexture(1, 1, c.to);
        // A plain Texture holds its pixels in ordinary memory and takes the upload path; a render
        // texture is copied from the backend's own storage. Both must convert alike.
        if (c.fromPlainTexture) {
            Texture src("Plain", 1, 1);
            src.pixels() = c.texel;
            Graphics::copyTexture(src, *dst);
        } else {
            auto src = makeTexture(1, 1, c.from);
            src->writePixels(c.texel);
            Graphics::copyTexture(*src, *dst);
        }
        const std::vector<std::uint8_t> got = dst->readPixels();
        if (c.to == ColorFormat::RGBA8) {
            EXPECT_EQ(got, c.expected);
        } else {
            // Bytes must match exactly, but floats may differ by a few last places, as the
            // backends need not divide by 255 in the same way.
            const std::vector<float> g = floatsOf(got), e = floatsOf(c.expected);
            ASSERT_EQ(g.size(), e.size());
            for (size_t i = 0; i < g.size(); ++i)
                EXPECT_FLOAT_EQ(g[i], e[i]) << i;
        }
    }
}

TEST_P(Gpu, BlitScalesNearestAndCopiesAtEqualSize) {
    auto src = makeTexture(6, 3);
    std::vector<std::uint8_t> px(6 * 3 * 4, 255);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            px[(static_cast<size_t>(y) * 6 + x) * 4] = static_cast<std::uint8_t>(x + 10 * y);
    src->writePixels(px);
    auto small = makeTexture(2, 1);
    Graphics::blit(*src, *small);
    // Each target pixel covers 3 x 3 source pixels and takes the one under its centre. The centres
    // 0.5 * 3 = 1.5 and 1.5 * 3 = 4.5 fall in columns 1 and 4, and row 1 adds 10, which gives 11
    // and 14.
    EXPECT_EQ(small->readPixels(), std::vector<std::uint8_t>({11, 255, 255, 255, 14, 255, 255, 255}));
    auto same = makeTexture(6, 3);
    Graphics::blit(*src, *same);
    EXPECT_EQ(same->readPixels(), px);
}

// ---------------------------------------------------------------- render targets

TEST_P(Gpu, ActiveRenderTargetIsRememberedAndRestored) {
    const bool gl = GetParam() == Backend::OpenGL;
    auto drawFramebuffer = [] {
        // Starts at -1, so a query that fails is not mistaken for framebuffer 0.
        GLint f = -1;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &f);
        return f;
    };
    // An unlikely viewport, so the check at the end can tell a restored one from a default or from
    // the target's 8 x 8.
    if (gl) glViewport(1, 2, 3, 4);
    EXPECT_EQ(RenderTargets::active(), nullptr);
    auto mask = makeTexture(8, 8);
    auto copy = makeTexture(8, 8);
    // Saved and handed back below, as a caller that borrows the target would do. It is null here,
    // so this also covers going back to no target.
    const std::shared_ptr<RenderTexture> previous = RenderTargets::active();
    RenderTargets::setActive(mask);
    EXPECT_EQ(RenderTargets::active(), mask);
    // GL is queried on the OpenGL backend only, as the CPU backend offers no context to ask.
    const GLint bound = gl ? drawFramebuffer() : 0;
    if (gl) {
        EXPECT_NE(bound, 0);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), std::vector<GLint>({0, 0, 8, 8}));
    }
    // A copy may bind a framebuffer of its own for its work, so both the remembered target and
    // GL's binding are checked afterwards.
    Graphics::copyTexture(*mask, *copy); // a copy leaves the target as it was
    EXPECT_EQ(RenderTargets::active(), mask);
    if (gl) {
        EXPECT_EQ(drawFramebuffer(), bound);
    }
    // Setting null binds framebuffer 0 and also brings back the viewport from before the first
    // target was set.
    RenderTargets::setActive(previous);
    EXPECT_EQ(RenderTargets::active(), nullptr);
    if (gl) {
        EXPECT_EQ(drawFramebuffer(), 0);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), std::vector<GLint>({1, 2, 3, 4}));
    }
}

// ---------------------------------------------------------------- kernels

TEST(GpuKernels, FindKernelByName) {
    // Looking up names needs neither a selected backend nor compiled kernels. Case counts, and an
    // unknown name gives -1, which dispatch and the setters refuse as an index.
    ComputeShader shader = makeTestShader();
    EXPECT_EQ(shader.kernelCount(), 2);
    EXPECT_EQ(shader.findKernel("Other"), 0);
    EXPECT_EQ(shader.findKernel("Mix"), 1);
    EXPECT_EQ(shader.findKernel("mix"), -1);
    EXPECT_EQ(shader.findKernel("Absent"), -1);
}

TEST_P(Gpu, KernelReadsAnImageAndWritesABufferAndAnImage) {
    const KernelRun run = runTestKernel();
    const std::vector<std::uint8_t> in = inputPattern();
    const std::vector<float> sums = floatsOf(run.sums);
    // The first pixel, the last, and one inside group (1, 1), so both the group offset and the row
    // length matter.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{23, 15}, std::pair{9, 12}}) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        const size_t i = static_cast<size_t>(y) * kW + x;
        const float r = in[i * 4] / 255.0f, g = in[i * 4 + 1] / 255.0f;
        // At (23, 15) red is 102 / 255 = 0.4 and green 95 / 255 = 0.3725, so the sum is 0.2 +
        // 0.3725 = 0.5725.
        EXPECT_NEAR(sums[i], r * 0.5f + g, 1e-6f);
        EXPECT_EQ(run.output[i * 4], 255 - in[i * 4]);
        // Half of an odd byte lies midway between two bytes, such as 47.5 for 95, and either
        // neighbour is accepted.
        EXPECT_NEAR(run.output[i * 4 + 1], in[i * 4 + 1] * 0.5f, 0.5f);
        EXPECT_EQ(run.output[i * 4 + 2], in[i * 4 + 2]);
        EXPECT_EQ(run.output[i * 4 + 3], 255);
    }
    EXPECT_GT(run.outputVersion, 0u);
}

TEST(GpuKernels, KernelGivesTheSameBytesOnBothBackends) {
    std::vector<KernelRun> cpu;
    // One thread and several share the same six groups, and the result must not depend on who ran
    // which.
    for (int threads : {1, 5}) {
        setCpuThreads(threads);
        ASSERT_TRUE(selectBackend(Backend::Cpu));
        cpu.push_back(runTestKernel());
    }
    setCpuThreads(0);
    ASSERT_TRUE(selectBackend(Backend::OpenGL));
    const KernelRun gl = runTestKernel();
    shutdown();
    // The CPU runs are compared with each other first, so a fault in the threading can be told
    // from a difference between the backends.
    EXPECT_EQ(cpu[0].sums, cpu[1].sums);
    EXPECT_EQ(cpu[0].output, cpu[1].output);
    EXPECT_EQ(gl.sums, cpu[0].sums);
    EXPECT_EQ(gl.output, cpu[0].output);
}

// A CPU kernel finds each binding by its exact name, among names of every length that share their
// first and last bytes, in any order of reading; a near miss is unbound, and a name read as another
// kind than it is bound as says so.
TEST(GpuKernels, CpuKernelsFindBindingsByTheirExactNames) {
    const std::vector<std::string> names = {"a",
                                            "b",
                                            "ab",
                                            "ba",
                                            "abc",
                                            "acc",
                                            "abcd",
                                            "abce",
                                            "abcdefg",
                                            "abcxefg",
                                            "abcdefh",
                                            "abcdefgh",
                                            "abcdefgi",
                                            "abcdefgh_z",
                                            "abcdefgh_y",
                                            "0123456789abcdef",
                                            "0123456789abcdeF",
                                            "0123456789_middle_abcdef",
                                            "0123456789_muddle_abcdef",
                                            "0123456789_middle_abcdeg"};
    struct Read {
        std::string name;
        bool asTexture;
    };
    std::vector<Read> reads;
    for (auto it = names.rbegin(); it != names.rend(); ++it) // against the order of binding
        reads.push_back({*it, false});
    std::vector<std::string> found;
    std::string failure;
    // The twin captures reads and found by reference, so the cases below change the list and
    // dispatch the same shader again without rebuilding it.
    auto twin = [&](const KernelContext& ctx, int, int) {
        // An error is caught per name and kept as its text. If it left the twin it would stop the
        // launch and the remaining names would not be read.
        for (const Read& r : reads)
            try {
                found.push_back(r.asTexture ? fmt::format("{}", ctx.texture(r.name).width)
                                            : fmt::format("{}", static_cast<int>(ctx.getFloat(r.name))));
            } catch (const std::runtime_error& e) {
                found.push_back(e.what());
            }
    };
    ASSERT_TRUE(selectBackend(Backend::Cpu));
    ComputeShader shader("Names", {{"Read", "", twin}});
    // The value bound to a name is its position in the list, so a wrong match shows which binding
    // was found instead.
    for (size_t i = 0; i < names.size(); ++i)
        shader.setFloat(0, names[i], static_cast<float>(i));
    shader.setTexture(0, "image", makeTexture(kW, kH));
    // A single group calls the twin once, so found needs no lock and gets one entry per name.
    shader.dispatch(0, 1, 1, 1);
    ASSERT_EQ(found.size(), names.size());
    // The reads ran backwards, so the answer for names[i] stands at the mirrored place: that for
    // names[0], of 20 names, is found[19].
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(found[names.size() - 1 - i], fmt::format("{}", i)) << names[i];

    // Kept in a variable because the table below stores a pointer into its text.
    const std::string width = fmt::format("{}", kW);
    // Near misses, then names read as the wrong kind. The last row is a correct read, which shows
    // that the texture's binding works and its failure above comes from the kind alone.
    const struct {
        const char* name;
        bool asTexture;
        const char* answer; // part of it
    } misses[] = {
        {"abcdefgh_x", false, "nothing bound to 'abcdefgh_x'"},
        {"0123456789_maddle_abcdef", false, "nothing bound to '0123456789_maddle_abcdef'"},
        {"abd", false, "nothing bound to 'abd'"},
        {"", false, "nothing bound to ''"},
        {"image", false, "'image' is bound as a"},
        {"abcd", true, "'abcd' is bound as a"},
        {"image", true, width.c_str()},
    };
    for (const auto& m : misses) {
        reads = {{m.name, m.asTexture}};
        found.clear();
        shader.dispatch(0, 1, 1, 1);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_NE(found[0].find(m.answer), std::string::npos) << found[0];
    }
    shutdown();
}

// Launches small enough for the calling thread alone, and large ones shared with some or all of the
// pool's workers: every group runs exactly once per layer. A group that throws stops its launch, the
// dispatch passes the error on, and the pool runs the next launch whole.
// Both forms of C++ twin: one group a call, and a range of groups a call. A range twin also counts its
// calls and the ranges that are not a part of the launch.
TEST(GpuKernels, CpuLaunchesRunEveryGroupOncePerLayerOnAnyNumberOfThreads) {
    // The plain increment needs no atomic as long as no two threads run the same group at once,
    // and that includes the same group in different layers.
    auto countTwin = [](const KernelContext& ctx, int groupX, int groupY) {
        const int groupsX = static_cast<int>(ctx.getFloat("groupsX"));
        const int index = groupY * groupsX + groupX;
        // Group indices start at 0, so a failAt of -1 means that no group fails.
        if (index == static_cast<int>(ctx.getFloat("failAt"))) throw std::runtime_error("group failed");
        auto* counts = reinterpret_cast<std::uint32_t*>(ctx.buffer("Counts"));
        ++counts[index];
    };
    // Gets a half-open range of group indices, first up to but not including end, within one
    // layer. It checks the range and lets forEach turn the indices into x and y.
    auto countRangeTwin = [](const KernelContext& ctx, const GroupRange& range) {
        const int groupsX = static_cast<int>(ctx.getFloat("groupsX"));
        const auto groups = static_cast<std::int64_t>(ctx.bufferSize("Counts") / 4);
        const auto failAt = static_cast<std::int64_t>(ctx.getFloat("failAt"));
        auto* counts = reinterpret_cast<std::uint32_t*>(ctx.buffer("Counts"));
        auto* calls = reinterpret_cast<std::uint32_t*>(ctx.buffer("Calls")); // calls, bad ranges
        // The two counters are shared by the calls of all threads and so need atomic updates,
        // unlike the counts per group.
        std::atomic_ref<std::uint32_t>(calls[0]).fetch_add(1);
        // A range must not be empty and must lie within one layer: for 3 x 2 groups, 0 to 6 is
        // allowed but 4 to 7 is not.
        if (range.groupsX != groupsX || range.first < 0 || range.first >= range.end || range.end > groups)
            std::atomic_ref<std::uint32_t>(calls[1]).fetch_add(1);
        if (failAt >= range.first && failAt < range.end) throw std::runtime_error("group failed");
        std::int64_t expected = range.first; // in index order
        range.forEach([&](int groupX, int groupY) {
            const std::int64_t index = static_cast<std::int64_t>(groupY) * groupsX + groupX;
            // The index is rebuilt from x and y and must rise by one each time, so a visit by
            // columns, or with a wrong row width, counts as a bad range.
            if (index != expected++) std::atomic_ref<std::uint32_t>(calls[1]).fetch_add(1);
            ++counts[index];
        });
    };
    const struct {
        int gx, gy, gz;
    } launches[] = {{3, 2, 1}, {17, 16, 1}, {40, 30, 1}, {64, 64, 2}, {1, 300, 3}};
    ASSERT_TRUE(selectBackend(Backend::Cpu));
    for (const bool ranges : {false, true}) {
        for (int threads : {1, 2, 5, 16}) {
            setCpuThreads(threads);
            KernelSource source{"Count", "", countTwin};
            // The per-group twin stays empty, so the kernel can only run through the range form.
            if (ranges) source = {"Count", "", {}, countRangeTwin};
            ComputeShader shader("Count", {source});
            for (const auto& l : launches) {
                SCOPED_TRACE(fmt::format("{}, {} threads, {} x {} x {} groups", ranges ? "ranges" : "groups",
                                         threads, l.gx, l.gy, l.gz));
                const std::size_t groups = static_cast<std::size_t>(l.gx) * static_cast<std::size_t>(l.gy);
                // The failing launch gets its own count buffer, as it stops with an unknown part
                // of the groups counted.
                ComputeBuffer spoilt(groups, 4), counts(groups, 4), calls(2, 4);
                shader.setBuffer(0, "Counts", spoilt);
                shader.setBuffer(0, "Calls", calls);
                shader.setFloat(0, "groupsX", static_cast<float>(l.gx));
                // Failing in the middle leaves groups on both sides of the error: with 6 groups,
                // number 3 throws.
                shader.setFloat(0, "failAt", static_cast<float>(groups / 2));
                EXPECT_NE(messageOf([&] { shader.dispatch(0, l.gx, l.gy, l.gz); }).find("group failed"),
                          std::string::npos);
                shader.setBuffer(0, "Counts", counts);
                // Calls is bound for both launches, so the counts of the failed one are cleared
                // before the good one.
                calls.setData(std::vector<std::uint32_t>{0, 0}.data(), 8);
                shader.setFloat(0, "failAt", -1);
                shader.dispatch(0, l.gx, l.gy, l.gz);
                std::vector<std::uint32_t> seen(groups);
                counts.getData(seen);
                int wrong = 0;
                // Each group should have run once per layer, so gz times. At most three failures
                // are reported by name, while wrong goes on counting them all.
                for (std::size_t i = 0; i < groups; ++i)
                    if (seen[i] != static_cast<std::uint32_t>(l.gz) && wrong++ < 3)
                        ADD_FAILURE() << "group " << i << " ran " << seen[i] << " times";
                EXPECT_EQ(wrong, 0);
                if (!ranges) continue;
                std::vector<std::uint32_t> called(2);
                calls.getData(called);
                EXPECT_EQ(called[1], 0u) << "ranges out of the launch or out of order";
                // One thread gets a layer as a single range. With more, the split is left open,
                // but a layer takes at least one call.
                if (threads == 1) // inline: one range a layer
                    EXPECT_EQ(called[0], static_cast<std::uint32_t>(l.gz));
                else
                    EXPECT_GE(called[0], static_cast<std::uint32_t>(l.gz));
            }
        }
    }
    setCpuThreads(0);
    shutdown();
}

TEST_P(Gpu, MissingBindingsBadIndicesAndGroupCountsThrow) {
    // Kernel 1 with 3 groups across is the valid case, and each row departs from it in one way: a
    // binding left out, a bad kernel index, or a group count that is negative or too large.
    const struct {
        const char* missing; // binding left out, or "" for none
        int kernel;
        int groupsX;
        const char* message; // part of the error
    } cases[] = {
        {"gain", 1, 3, "'gain'"},       {"Sums", 1, 3, "'Sums'"},        {"Output", 1, 3, "'Output'"},
        {"", 2, 3, "has no kernel 2"},  {"", -1, 3, "has no kernel -1"}, {"", 1, -1, "group counts"},
        {"", 1, 70000, "group counts"},
    };
    auto input = makeTexture(kW, kH);
    auto output = makeTexture(kW, kH);
    ComputeBuffer sums(kW * kH, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // A new shader for each case, since a binding set in an earlier one would fill the gap
        // under test.
        ComputeShader shader = makeTestShader();
        // As a std::string, the comparisons below go by text and not by pointer.
        const std::string missing = c.missing;
        shader.setTexture(1, "Input", input);
        if (missing != "Output") shader.setTexture(1, "Output", output);
        if (missing != "Sums") shader.setBuffer(1, "Sums", sums);
        shader.setFloat(1, "width", kW);
        if (missing != "gain") shader.setFloat(1, "gain", 0.5f);
        const std::string message = messageOf([&] { shader.dispatch(c.kernel, c.groupsX, 2, 1); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    ComputeShader shader = makeTestShader();
    // The setters check the kernel index at once and do not wait for a dispatch. With two kernels,
    // 2 is the first index past the end.
    EXPECT_THROW(shader.setFloat(2, "gain", 1), std::runtime_error);
    EXPECT_THROW(shader.setBuffer(-1, "Sums", sums), std::runtime_error);
}

TEST_F(GpuOpenGL, KernelThatDoesNotBuildNamesItselfAndKeepsFailing) {
    // Three stages of failure: source that does not compile, source that compiles with a group
    // size other than 8 x 8, and a uniform of a type the setters cannot supply.
    const struct {
        const char* glsl;
        const char* message;
    } cases[] = {
        {"#version 430\nlayout(local_size_x = 8, local_size_y = 8) in;\nvoid main() { undefinedCall(); }\n",
         "kernel 'Smudge' of 'Broken' does not compile"},
        {"#version 430\nlayout(local_size_x = 4, local_size_y = 4) in;\nvoid main() {}\n",
         "kernel 'Smudge' of 'Broken': local size is 4 x 4 x 1"},
        {"#version 430\nlayout(local_size_x = 8, local_size_y = 8) in;\nuniform vec2 offset;\n"
         "layout(std430) buffer Out { vec2 v[]; };\nvoid main() { v[0] = offset; }\n",
         "uniform 'offset' has a type that cannot be bound"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // A working C++ twin is given as well, yet on OpenGL the dispatch must report the error
        // and not run the twin instead.
        ComputeShader shader("Broken", {{"Smudge", c.glsl, testTwin}});
        const std::string first = messageOf([&] { shader.dispatch(0, 1, 1, 1); });
        EXPECT_NE(first.find(c.message), std::string::npos) << first;
        // The second dispatch must fail with the same text, so a failed build cannot pass for a
        // finished one.
        EXPECT_EQ(messageOf([&] { shader.dispatch(0, 1, 1, 1); }), first);
    }
}

TEST_F(GpuOpenGL, ResourcesOfAnEndedBackendAreMadeAgainOnTheNewOne) {
    shutdown(); // now on the CPU
    auto t = makeTexture(2, 2);
    t->writePixels(std::vector<std::uint8_t>(16, 200));
    ComputeBuffer b(4, 4);
    const std::vector<float> ones(4, 1.0f);
    b.setData(ones.data(), 16);
    // The contents are not moved across: the storage belonged to the CPU backend, and what was
    // written there is lost.
    ASSERT_TRUE(selectBackend(Backend::OpenGL));
    EXPECT_FALSE(t->isCreated());
    // Reading a texture without storage gives zeros, and a handle exists only after create(). The
    // buffer below needs no such call and reads as zeros straight away.
    EXPECT_EQ(t->readPixels(), std::vector<std::uint8_t>(16, 0));
    ASSERT_TRUE(t->create());
    EXPECT_TRUE(glIsTexture(t->nativeHandle()));
    std::vector<float> out(4, -1.0f);
    b.getData(out);
    EXPECT_EQ(out, std::vector<float>(4, 0.0f));
}

TEST(GpuKernels, SoftwareRenderersAreToldApart) {
    // The third entry is hardware although its text contains LLVM, so looking for that word alone
    // would misjudge it; the renderer's own name decides.
    const std::pair<const char*, bool> cases[] = {
        {"OpenGL 4.5 (Core Profile) Mesa 22.3.6 (llvmpipe (LLVM 15.0.6, 256 bits))", true},
        {"OpenGL 3.3 (Core Profile) Mesa 22.3.6 (softpipe)", true},
        {"OpenGL 4.6 (Core Profile) Mesa 23.1.0 (AMD Radeon RX 6600 (navi23, LLVM 15.0.7, DRM 3.49))", false},
        {"OpenGL 4.6.0 NVIDIA 535.54.03 (NVIDIA GeForce RTX 3060/PCIe/SSE2)", false},
        {"OpenGL 4.6 (Core Profile) Mesa 23.2.1 (Mesa Intel(R) UHD Graphics 620 (KBL GT2))", false},
    };
    for (const auto& [description, software] : cases)
        EXPECT_EQ(softwareRenderer(description), software) << description;
}

TEST(GpuKernels, UseCurrentContextTakesTheCallersContextAndLeavesItAlive) {
    shutdown();
    // The flag asks for the context that is current on this thread. There is none after the
    // shutdown, so Auto falls back to the CPU and gives the reason in the description.
    const Selection none = select(Preference::Auto, true);
    EXPECT_EQ(none.backend, Backend::Cpu);
    EXPECT_NE(none.description.find("OpenGL unavailable: no OpenGL context is current"), std::string::npos)
        << none.description;

    // The caller's context, as the window would make it.
    EGLDisplay display =
        eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    ASSERT_TRUE(eglInitialize(display, nullptr, nullptr)) << "no EGL display on this machine";
    // Chooses desktop OpenGL over OpenGL ES for this thread, which must happen before the context
    // is created.
    ASSERT_TRUE(eglBindAPI(EGL_OPENGL_API));
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 3, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    ASSERT_NE(context, EGL_NO_CONTEXT) << "no OpenGL 4.3 context on this machine";
    // Made current without surfaces: textures and kernels need no window to draw to.
    ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context));

    // llvmpipe: auto keeps to the CPU backend and leaves the context as it was.
    const Selection software = select(Preference::Auto, true);
    // This expects the machine to offer a software renderer; on a hardware driver Auto could take
    // the context.
    EXPECT_EQ(software.backend, Backend::Cpu);
    EXPECT_NE(software.description.find("(llvmpipe"), std::string::npos) << software.description;
    EXPECT_NE(software.description.find(" is a software renderer"), std::string::npos);
    EXPECT_EQ(eglGetCurrentContext(), context);

    // An explicit request for OpenGL takes the very context that Auto passed over.
    EXPECT_EQ(select(Preference::OpenGL, true).backend, Backend::OpenGL);
    {
        // The inner scope frees the texture while the backend and its context are still in use.
        auto t = makeTexture(2, 2);
        EXPECT_TRUE(glIsTexture(t->nativeHandle()));
    }
    shutdown();
    // The context belongs to the caller, so the shutdown must neither destroy it nor make it no
    // longer current.
    EXPECT_EQ(eglGetCurrentContext(), context);
    // Released from the thread first, because EGL puts off destroying a context for as long as it
    // is current.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context); // the display stays up, as the module keeps it
}
