// GPU resources and compute: render textures, structured buffers, copies, the active render target,
// compute shaders with named kernels and bindings, dispatch in 8 x 8 x 1 thread groups, and a
// synchronous read-back. Two backends sit behind one interface:
// - OpenGL 4.3 compute (headless through EGL without a window, or on the window's context);
// - a CPU reference backend that runs the same kernels in C++ across threads.
// The game talks only to the types below; Gpu::select picks the backend once at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/math.h"
#include "platform/render/render.h"

namespace lv::gpu {

enum class Backend { OpenGL, Cpu };
const char* backendName(Backend backend); // "OpenGL", "CPU"

enum class ColorFormat { RGBA8, RFloat, RGBAFloat };

struct RenderTextureDesc {
    int width = 0;
    int height = 0;
    int depthBits = 0;
    ColorFormat format = ColorFormat::RGBA8;
    bool linear = true;             // linear colour (no sRGB conversion)
    bool linearFiltering = true;    // bilinear when sampled, else nearest
    bool enableRandomWrite = false; // kernels may write it
};

class Device;

// A texture that lives on the GPU (or in the CPU backend's memory). It is a Texture, so materials
// hold it like any other; its pixels() are not used: read it with readPixels().
class RenderTexture : public Texture {
public:
    RenderTexture(std::string name, const RenderTextureDesc& desc);
    ~RenderTexture() override;

    const RenderTextureDesc& descriptor() const { return desc_; }
    bool create();          // makes the GPU storage; true when it exists
    bool isCreated() const; // storage exists
    void release();         // frees the GPU storage; create() makes it again

    // RGBA8 pixels, rows from the bottom, 4 bytes a pixel (RFloat/RGBAFloat: floats as bytes).
    std::vector<std::uint8_t> readPixels() const;
    void writePixels(const std::vector<std::uint8_t>& bytes);

    // The backend's handle (the GL texture name; 0 on the CPU backend), for the renderer.
    std::uint32_t nativeHandle() const;
    std::uint64_t contentVersion = 0; // raised by every write, copy or dispatch that writes it

    struct Storage;
    Storage* storage() const { return storage_.get(); }

private:
    RenderTextureDesc desc_;
    std::unique_ptr<Storage> storage_;
};

// A structured buffer of count elements of stride bytes.
class ComputeBuffer {
public:
    ComputeBuffer(std::size_t count, std::size_t stride);
    ~ComputeBuffer();
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    std::size_t count() const { return count_; }
    std::size_t stride() const { return stride_; }
    // Waits for every dispatch that writes it, then copies the whole buffer into out (count*stride bytes).
    void getData(void* out, std::size_t bytes) const;
    template <class T> void getData(std::vector<T>& out) const {
        getData(out.data(), out.size() * sizeof(T));
    }
    void setData(const void* data, std::size_t bytes);
    void release();

    struct Storage;
    Storage* storage() const { return storage_.get(); }

private:
    std::size_t count_;
    std::size_t stride_;
    std::unique_ptr<Storage> storage_;
};

// What a CPU kernel sees: its bindings by name, read and written per thread.
class KernelContext {
public:
    virtual ~KernelContext() = default;
    virtual float getFloat(std::string_view name) const = 0;
    // Texel (x, y) of a bound texture as RGBA in 0..1, clamped to the edges.
    virtual Vec4 load(std::string_view texture, int x, int y) const = 0;
    virtual Vec2 textureSize(std::string_view texture) const = 0;
    // The bound buffer's bytes, for typed access by the kernel.
    virtual std::uint8_t* buffer(std::string_view name) const = 0;
};

// One kernel: a GLSL compute source (local size 8 x 8 x 1) and its C++ twin. The C++ twin runs one
// 8 x 8 group at a time: it is called with the group's id and must handle the group's 64 threads.
struct KernelSource {
    std::string name;
    std::string glsl;                                                           // full GLSL 4.30 source
    std::function<void(const KernelContext&, int groupX, int groupY)> cpuGroup; // runs threads of a group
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
    void setTexture(int kernel, std::string_view name, std::shared_ptr<RenderTexture> texture);
    void setBuffer(int kernel, std::string_view name, ComputeBuffer& buffer);
    // Runs groupsX x groupsY x groupsZ groups of 8 x 8 x 1 threads. Throws std::runtime_error when the
    // kernel index is out of range or a binding is missing.
    void dispatch(int kernel, int groupsX, int groupsY, int groupsZ);

    struct Program;

private:
    std::string name_;
    std::vector<KernelSource> sources_;
    std::vector<std::unique_ptr<Program>> programs_;
};

namespace Graphics {
// Copies src into dst (same size; formats converted where they differ).
void copyTexture(const Texture& src, RenderTexture& dst);
void blit(const RenderTexture& src, RenderTexture& dst);
} // namespace Graphics

namespace RenderTargets {
std::shared_ptr<RenderTexture> active(); // null: the screen
void setActive(std::shared_ptr<RenderTexture> target);
} // namespace RenderTargets

// The backend in use. select() tries OpenGL first unless told otherwise and logs one line naming the
// backend ("GPU: OpenGL 4.5 (llvmpipe ...)" or "GPU: CPU reference backend (...)").
struct Selection {
    Backend backend;
    std::string description;
};
enum class Preference { Auto, OpenGL, Cpu };
// Headless: makes its own EGL context. With useCurrentContext the caller's GL context is current
// (the window's) and is used instead.
Selection select(Preference preference, bool useCurrentContext = false);
Backend current();
// Whether an OpenGL 4.3 context can be made here, and if not why.
bool openGLAvailable(std::string* why = nullptr);
// Ends the backend (destroys a context made by select); resources must be gone.
void shutdown();
// Worker threads of the CPU backend (default: hardware threads).
void setCpuThreads(int threads);

} // namespace lv::gpu
