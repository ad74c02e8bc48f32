// GPU resources and compute: render textures, structured buffers, copies, the active render target,
// compute shaders with named kernels and bindings, dispatch in 8 x 8 x 1 thread groups, and a
// synchronous read-back. Two backends sit behind one interface:
// - OpenGL 4.3 compute (headless through EGL without a window, or on the window's context);
// - a CPU reference backend that runs the same kernels in C++ across threads.
// The game talks only to the types below; gpu::select picks the backend once at start-up.
//
// Rules shared by both backends:
// - Main thread only (the CPU backend spreads a dispatch over its own worker threads).
// - Storage is made on the backend in use. A resource whose storage belongs to a backend that has
//   ended (select or shutdown since) reads as not created and is made again, cleared, on next use.
// - A render texture that is not created is created by any use (read, write, copy, bind, activate);
//   new storage reads as zeros.
// - RGBA8 texels read as c * (1 / 255) in single precision and are written as round-to-nearest-even
//   of clamp(v, 0, 1) * 255; RFloat reads as (r, 0, 0, 1). Copies between formats convert this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/math.h"
#include "platform/render/render.h"

namespace lv::gpu {

enum class Backend { OpenGL, Cpu };
const char* backendName(Backend backend);                     // "OpenGL", "CPU"
std::ostream& operator<<(std::ostream& out, Backend backend); // its name, for logs and test output

enum class ColorFormat { RGBA8, RFloat, RGBAFloat };

// Sizes are clamped to 1..maxTextureSize.
struct RenderTextureDesc {
    int width = 0;
    int height = 0;
    int depthBits = 0; // a depth buffer for drawing into it on OpenGL: 0, 16, 24 (with stencil), 32
    ColorFormat format = ColorFormat::RGBA8;
    bool linear = true;             // linear colour; both backends store the bytes as given either way
    bool linearFiltering = true;    // bilinear when sampled, else nearest
    bool enableRandomWrite = false; // kernels may write it
};

inline constexpr int maxTextureSize = 16384;

// A rectangle of pixels, [x0, x1) x [y0, y1), rows from the bottom.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    int width() const { return empty() ? 0 : x1 - x0; }
    int height() const { return empty() ? 0 : y1 - y0; }
    PixelRect united(const PixelRect& o) const; // the smallest rectangle holding both
    PixelRect cut(const PixelRect& o) const;    // the overlap (empty when none)
    // Grown outwards to multiples of step, then cut to [0, w) x [0, h).
    PixelRect aligned(int step, int w, int h) const;
    bool operator==(const PixelRect&) const = default;
};

// A texture that lives on the GPU (or in the CPU backend's memory). It is a Texture, so materials
// hold it like any other; its pixels() are not used (and empty): read it with readPixels().
class RenderTexture : public Texture {
public:
    RenderTexture(std::string name, const RenderTextureDesc& desc);
    ~RenderTexture() override;

    const RenderTextureDesc& descriptor() const { return desc_; }
    bool create();          // makes the storage (zeros); true when it exists; false: an error line
    bool isCreated() const; // storage exists
    void release();         // frees the storage; create() makes it again

    // The texels, rows from the bottom: RGBA8 4 bytes a pixel, RFloat one float, RGBAFloat four floats.
    // writePixels throws std::runtime_error unless bytes holds exactly width * height texels.
    std::vector<std::uint8_t> readPixels() const;
    void writePixels(const std::vector<std::uint8_t>& bytes);
    std::size_t byteSize() const; // width * height * bytes a texel
    // The CPU backend's RGBA8 texels in place (rows from the bottom), valid until the next change of
    // storage; null on OpenGL, for other formats, and while not created or not yet zeroed.
    const std::uint8_t* cpuTexels() const;
    // The same texels to write in place, on the CPU backend in use only (else null): created if need
    // be, contentVersion raised once, as a dispatch that writes the texture raises it.
    std::uint8_t* cpuTexelsToWrite();

    // The backend's handle (the GL texture name; 0 on the CPU backend or when not created). Its texels
    // are settled: a new texture's are zeros.
    std::uint32_t nativeHandle() const;
    // Raised by every write, copy, blit, activation as render target, storage made or freed, and dispatch
    // that may write it (bound as image2D, not read-only, on OpenGL; bound with enableRandomWrite, not
    // read-only, on the CPU backend).
    std::uint64_t contentVersion = 0;

    // Where the texels may differ from what they were at contentVersion `since`: the union of the
    // changes in between when each was recorded (markChanged, copyRect), else the whole texture.
    // Empty when nothing changed since.
    PixelRect changedSince(std::uint64_t since) const;
    // Records that every change after contentVersion `before`, up to now, stayed inside rect (however
    // many there were: a batch recorded as one reads as its rect).
    void markChanged(std::uint64_t before, PixelRect rect);
    PixelRect bounds() const { return {0, 0, desc_.width, desc_.height}; }

    struct Storage;
    Storage* storage() const { return storage_.get(); }

private:
    static constexpr int HistorySize = 16;
    struct Change {
        std::uint64_t version = 0; // the contentVersion this change produced
        std::uint64_t from = 0;    // the changes after this version, up to `version`, are in rect
        PixelRect rect;
    };
    RenderTextureDesc desc_;
    std::unique_ptr<Storage> storage_;
    Change history_[HistorySize];
};

// A structured buffer of count elements of stride bytes (a positive multiple of 4), zeroed when made.
// Throws std::invalid_argument for a bad stride or a size that overflows. Bindings keep a pointer to
// it: it must outlive the dispatches that use it.
class ComputeBuffer {
public:
    ComputeBuffer(std::size_t count, std::size_t stride);
    ~ComputeBuffer();
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    std::size_t count() const { return count_; }
    std::size_t stride() const { return stride_; }
    // Waits for every dispatch that writes it, then copies the buffer into out: the first
    // min(bytes, count * stride) bytes. setData writes the first min(bytes, count * stride) bytes.
    void getData(void* out, std::size_t bytes) const;
    template <class T> void getData(std::vector<T>& out) const {
        getData(out.data(), out.size() * sizeof(T));
    }
    // rows runs of rowBytes, pitch apart, from offset: each into the same place of out as in the buffer
    // from offset (a rectangle of elements). One wait and one mapping on OpenGL; cut to the buffer.
    void getRows(void* out, std::size_t offset, std::size_t rowBytes, std::size_t pitch,
                 std::size_t rows) const;
    void setData(const void* data, std::size_t bytes);
    void release(); // frees the storage; a later use makes it again, zeroed

    struct Storage;
    Storage* storage() const { return storage_.get(); }

private:
    std::size_t count_;
    std::size_t stride_;
    std::unique_ptr<Storage> storage_;
};

// A bound texture's texels as the CPU backend holds them, for kernels that walk many pixels without
// a lookup by name per texel.
struct TextureView {
    std::uint8_t* data = nullptr; // rows from the bottom; 4 bytes a texel (RGBAFloat: 16)
    int width = 0;
    int height = 0;
    ColorFormat format = ColorFormat::RGBA8;
    Vec4 load(int x, int y) const;              // as KernelContext::load
    void store(int x, int y, Vec4 value) const; // as KernelContext::store
};

// Texel i of CPU-held texels in format, as RGBA (RGBA8 scaled by 1/255). The one decoding the CPU
// backend uses everywhere.
inline Vec4 loadTexel(const std::uint8_t* data, ColorFormat format, std::size_t i) {
    constexpr float unorm = 1.0f / 255.0f;
    switch (format) {
    case ColorFormat::RGBA8: {
        const std::uint8_t* p = data + i * 4;
        return {static_cast<float>(p[0]) * unorm, static_cast<float>(p[1]) * unorm,
                static_cast<float>(p[2]) * unorm, static_cast<float>(p[3]) * unorm};
    }
    case ColorFormat::RFloat: {
        float r;
        std::memcpy(&r, data + i * 4, 4);
        return {r, 0, 0, 1};
    }
    case ColorFormat::RGBAFloat: {
        float v[4];
        std::memcpy(v, data + i * 16, 16);
        return {v[0], v[1], v[2], v[3]};
    }
    }
    return {};
}

inline Vec4 TextureView::load(int x, int y) const {
    if (!data) return {};
    x = x < 0 ? 0 : (x >= width ? width - 1 : x);
    y = y < 0 ? 0 : (y >= height ? height - 1 : y);
    return loadTexel(data, format,
                     static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x));
}

// What a CPU kernel sees: its bindings by name, read and written per thread. A name with nothing
// bound throws std::runtime_error, which the dispatch passes on.
class KernelContext {
public:
    virtual ~KernelContext() = default;
    virtual float getFloat(std::string_view name) const = 0;
    // Texel (x, y) of a bound texture as RGBA in 0..1, clamped to the edges. (GLSL's imageLoad gives
    // zeros outside, so a GLSL kernel clamps its coordinates to match.)
    virtual Vec4 load(std::string_view texture, int x, int y) const = 0;
    virtual Vec2 textureSize(std::string_view texture) const = 0;
    // The bound buffer's bytes, for typed access by the kernel.
    virtual std::uint8_t* buffer(std::string_view name) const = 0;
    // Writes texel (x, y) as imageStore does (ignored outside the texture).
    virtual void store(std::string_view texture, int x, int y, Vec4 value) const;
    virtual TextureView texture(std::string_view name) const;
    virtual std::size_t bufferSize(std::string_view name) const; // bytes of the bound buffer
};

// A run of a launch's groups for a C++ twin: indices [first, end), group i at (i % groupsX, i / groupsX).
struct GroupRange {
    std::int64_t first = 0;
    std::int64_t end = 0;
    int groupsX = 1;
    // Calls f(groupX, groupY) for every group of the range, in index order.
    template <class F> void forEach(F&& f) const {
        if (first >= end) return;
        int x = static_cast<int>(first % groupsX), y = static_cast<int>(first / groupsX);
        for (std::int64_t i = first; i < end; ++i) {
            f(x, y);
            if (++x == groupsX) {
                x = 0;
                ++y;
            }
        }
    }
};

// One kernel: a GLSL compute source (local size 8 x 8 x 1) and its C++ twin, in one of two forms.
// cpuGroup runs one 8 x 8 group at a time: it is called with the group's id and must handle the
// group's 64 threads. cpuGroups runs a range of groups, so it reads its bindings once for many; the
// CPU backend calls it once per layer for a launch it runs inline, else once per chunk of groups a
// thread takes. It is used when given, else cpuGroup. Groups (and ranges) run concurrently on the CPU
// backend; with groupsZ > 1 every (x, y) group runs once per layer.
//
// OpenGL bindings, by the names the GLSL declares: `uniform float` takes setFloat; a texture bound to
// an `image2D` binds as an image in its own format (rgba8, r32f, rgba32f) with read-write access, to
// a `sampler2D` as a texture unit; a buffer binds to the `buffer` block of that name. Every float,
// image, sampler and block the program uses must be bound; names it does not use are ignored. Units
// and block bindings the GLSL gives (layout(binding = n)) are kept when distinct, else assigned.
struct KernelSource {
    std::string name;
    std::string glsl;                                                            // full GLSL 4.30 source
    std::function<void(const KernelContext&, int groupX, int groupY)> cpuGroup;  // runs threads of a group
    std::function<void(const KernelContext&, const GroupRange&)> cpuGroups = {}; // those of a range
};

class ComputeShader {
public:
    ComputeShader(std::string name, std::vector<KernelSource> kernels);
    ~ComputeShader();
    ComputeShader(const ComputeShader&) = delete;
    ComputeShader& operator=(const ComputeShader&) = delete;

    const std::string& name() const { return name_; }
    int findKernel(std::string_view kernel) const; // -1 when absent
    int kernelCount() const;

    void setFloat(int kernel, std::string_view name, float value);
    // A read-only texture is bound for reading only (GL_READ_ONLY on OpenGL) and its contentVersion
    // is not raised by the dispatch.
    enum class Access { ReadWrite, ReadOnly };
    void setTexture(int kernel, std::string_view name, std::shared_ptr<RenderTexture> texture,
                    Access access = Access::ReadWrite);
    void setBuffer(int kernel, std::string_view name, ComputeBuffer& buffer);
    // Runs groupsX x groupsY x groupsZ groups of 8 x 8 x 1 threads (each 0..65535; 0 runs nothing).
    // Throws std::runtime_error when the kernel index or a group count is out of range, a binding is
    // missing, or the kernel does not compile (the message names the kernel and holds the log). The
    // OpenGL program is compiled on first dispatch. set* with a bad index throws too; a null texture
    // removes the binding.
    void dispatch(int kernel, int groupsX, int groupsY, int groupsZ);

    struct Program;

private:
    std::string name_;
    std::vector<KernelSource> sources_;
    std::vector<std::unique_ptr<Program>> programs_;
};

namespace Graphics {
// Copies src into dst (same size; formats converted where they differ). src is either a render texture
// (a copy on the GPU) or any other texture, whose pixels() are uploaded. Throws std::runtime_error
// when the sizes differ. The active render target is left as it was.
void copyTexture(const Texture& src, RenderTexture& dst);
// Copies src into dst scaled to dst's size, filtered as src's descriptor says (bilinear results may
// differ slightly between backends); at equal sizes it is copyTexture.
void blit(const RenderTexture& src, RenderTexture& dst);
// Copies rect (cut to the textures) of src into the same place of dst: same size and format, else
// std::runtime_error. Records the change in dst (see changedSince).
void copyRect(const RenderTexture& src, RenderTexture& dst, PixelRect rect);
} // namespace Graphics

namespace RenderTargets {
std::shared_ptr<RenderTexture> active(); // null: the screen
// Remembers target; on OpenGL binds its framebuffer (with a depth buffer when it has depth bits) and
// sets the viewport to it; null binds the default framebuffer and puts back the viewport it had.
void setActive(std::shared_ptr<RenderTexture> target);
} // namespace RenderTargets

// The backend in use. select() tries OpenGL first unless told otherwise and logs one info line naming
// the backend ("GPU: OpenGL 4.6 (Core Profile) Mesa ... (radeonsi ...)" or "GPU: CPU reference
// backend (8 threads)", followed on a fall-back by "; OpenGL unavailable: <why>"). Preference::Auto
// takes the CPU backend when the OpenGL context is a software renderer (Mesa's llvmpipe): the same
// kernels cost several times less there than through the rasterizer's shader compiler and its waits,
// and the line says so ("...; OpenGL 4.5 ... (llvmpipe ...) is a software renderer").
// Preference::OpenGL takes OpenGL wherever it can be had and falls back to the CPU too: check
// Selection::backend. Until select() is called the CPU backend is in
// use. select() first ends the backend in use, as shutdown() does.
struct Selection {
    Backend backend;
    std::string description;
};
enum class Preference { Auto, OpenGL, Cpu };
// Headless: makes its own EGL context, current on the calling thread from then on. With
// useCurrentContext the caller's GL context is current (the window's) and is used instead; shutdown
// leaves it alive.
Selection select(Preference preference, bool useCurrentContext = false);
// Whether a backend description ("OpenGL <version> (<renderer>)") names a software renderer.
bool softwareRenderer(std::string_view description);
Backend current();
// Whether an OpenGL 4.3 context can be made here (probed once), and if not why.
bool openGLAvailable(std::string* why = nullptr);
// Ends the backend (destroys a context made by select) and returns to the CPU backend; resources should
// be gone (those left become stale, as above). The active render target is reset to null.
void shutdown();
// Threads of the CPU backend, the calling thread included (default and for threads < 1: hardware
// threads).
void setCpuThreads(int threads);
int cpuThreads();

} // namespace lv::gpu
