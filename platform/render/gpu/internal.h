// Inside the GPU module: resource storage, the device state, and what each backend offers the front
// (gpu.cpp). Not for use outside platform/render/gpu.
#pragma once

#include "platform/render/gl/gl_api.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/gpu/gpu.h"

namespace lv::gpu {

// The backend in use. generation rises whenever an OpenGL backend ends, so GL names made before are
// never used again (the context that owned them may be gone).
struct Device {
    Backend backend = Backend::Cpu;
    std::uint64_t generation = 1;
    std::shared_ptr<RenderTexture> activeTarget;
    int cpuThreads = 0; // 0: hardware threads
};
Device& device();

int bytesPerTexel(ColorFormat format);

struct RenderTexture::Storage {
    bool created = false;
    Backend backend = Backend::Cpu;
    std::uint64_t generation = 0;
    bool zeroPending = false; // new storage reads as zeros; cleared on first partial use
    // CPU backend
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
    // OpenGL backend
    GLuint texture = 0;
    GLuint framebuffer = 0;
    GLuint depth = 0; // renderbuffer, when the descriptor has depth bits
};

struct ComputeBuffer::Storage {
    bool created = false;
    Backend backend = Backend::Cpu;
    std::uint64_t generation = 0;
    std::size_t size = 0;
    std::unique_ptr<std::uint8_t[]> bytes; // CPU backend
    GLuint buffer = 0;                     // OpenGL backend
};

// Whether storage was made by the backend in use (and, for OpenGL, by its current context).
bool isLive(bool created, Backend backend, std::uint64_t generation);

// Storage for use: created when needed (throws std::runtime_error when it cannot be), and cleared when
// still pending zeros unless the caller overwrites all of it.
RenderTexture::Storage& liveTexture(RenderTexture& texture, bool overwritesAll = false);
ComputeBuffer::Storage& liveBuffer(ComputeBuffer& buffer);

// A name as its length and two words of its bytes: the first and last 8 (4 for names of 4 to 7 bytes;
// the first, middle and last for shorter ones). Equal keys of names up to 16 bytes long are equal
// names; longer names are compared in full after their keys.
struct NameKey {
    std::uint64_t head = 0, tail = 0;
    std::size_t size = 0;
    static NameKey of(std::string_view name) {
        NameKey k;
        const char* p = name.data();
        const std::size_t n = k.size = name.size();
        if (n >= 8) {
            std::memcpy(&k.head, p, 8);
            std::memcpy(&k.tail, p + n - 8, 8);
        } else if (n >= 4) {
            std::uint32_t first, last;
            std::memcpy(&first, p, 4);
            std::memcpy(&last, p + n - 4, 4);
            k.head = first;
            k.tail = last;
        } else if (n > 0) {
            k.head = static_cast<std::uint8_t>(p[0]) | static_cast<std::uint8_t>(p[n / 2]) << 8 |
                     static_cast<std::uint8_t>(p[n - 1]) << 16;
        }
        return k;
    }
    bool operator==(const NameKey&) const = default;
};

// One name bound on a kernel (key: its name's, made with it). view, bytes and size are filled in by
// the CPU dispatch.
struct Binding {
    enum class Kind { Float, Texture, Buffer };
    std::string name;
    NameKey key; // for the CPU kernels' lookups by name
    Kind kind = Kind::Float;
    float value = 0;
    std::shared_ptr<RenderTexture> texture;
    bool readOnly = false; // a texture the dispatch only reads
    ComputeBuffer* buffer = nullptr;
    TextureView view;
    std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
};
const char* kindName(Binding::Kind kind);

class CpuContext final : public KernelContext {
public:
    const std::vector<Binding>* bindings = nullptr;
    const std::string* label = nullptr;

    float getFloat(std::string_view name) const override;
    Vec4 load(std::string_view texture, int x, int y) const override;
    Vec2 textureSize(std::string_view texture) const override;
    std::uint8_t* buffer(std::string_view name) const override;
    void store(std::string_view texture, int x, int y, Vec4 value) const override;
    TextureView texture(std::string_view name) const override;
    std::size_t bufferSize(std::string_view name) const override;

private:
    const Binding& find(std::string_view name, Binding::Kind kind) const;
};

// What the OpenGL program declares, found when it links.
struct GlResource {
    enum class Kind { Float, Image, Sampler, Block };
    std::string name;
    Kind kind = Kind::Float;
    GLint location = -1; // uniforms
    GLuint index = 0;    // blocks
    GLint unit = 0;      // image or texture unit, or block binding
};

struct ComputeShader::Program {
    std::string label; // "kernel 'CSMain' of 'Coverage'", for messages
    std::vector<Binding> bindings;
    // OpenGL: compiled on first dispatch, per generation; a failure is kept and thrown again.
    std::uint64_t generation = 0;
    GLuint program = 0;
    std::string error;
    std::vector<GlResource> resources;
    CpuContext context;
};

namespace cpu {
float unorm(std::uint8_t c);   // c * (1 / 255)
std::uint8_t toUnorm(float v); // round-to-nearest-even of clamp(v, 0, 1) * 255; NaN: 0
void storeTexel(std::uint8_t* data, ColorFormat format, std::size_t index, Vec4 value);
void convert(const std::uint8_t* src, ColorFormat srcFormat, std::uint8_t* dst, ColorFormat dstFormat,
             std::size_t texels);

bool createTexture(RenderTexture::Storage& s, const RenderTextureDesc& desc, std::string& error);
void releaseTexture(RenderTexture::Storage& s); // back to the pool
bool createBuffer(ComputeBuffer::Storage& s, std::string& error);
void releaseBuffer(ComputeBuffer::Storage& s);
// Scaled copy, nearest or bilinear.
void blit(const RenderTexture::Storage& src, const RenderTextureDesc& srcDesc, RenderTexture::Storage& dst,
          const RenderTextureDesc& dstDesc);
void dispatch(ComputeShader::Program& p, const KernelSource& source, int gx, int gy, int gz);
int threads();
void trimPools();
} // namespace cpu

namespace gl {
// Starts the backend on its own EGL context or the caller's current one; description on success.
bool start(bool useCurrentContext, std::string& description, std::string& why);
void stop(); // frees pooled objects and destroys an own context
bool probe(std::string& why);

bool createTexture(RenderTexture::Storage& s, const RenderTextureDesc& desc, std::string& error);
void releaseTexture(RenderTexture::Storage& s, const RenderTextureDesc& desc); // back to the pool
void clearTexture(RenderTexture::Storage& s, const RenderTextureDesc& desc);
std::vector<std::uint8_t> readTexture(const RenderTexture::Storage& s, const RenderTextureDesc& desc);
void writeTexture(RenderTexture::Storage& s, const RenderTextureDesc& desc, const std::uint8_t* bytes);
void uploadRgba8(RenderTexture::Storage& s, const RenderTextureDesc& desc, const std::uint8_t* rgba);
// Framebuffer blit; sizes may differ (filtered as src's descriptor says).
void copy(const RenderTexture::Storage& src, const RenderTextureDesc& srcDesc, RenderTexture::Storage& dst,
          const RenderTextureDesc& dstDesc);
void bindTarget(const RenderTexture::Storage* target, int width, int height, bool wasTexture);

bool createBuffer(ComputeBuffer::Storage& s, std::string& error);
void releaseBuffer(ComputeBuffer::Storage& s);
void readBuffer(const ComputeBuffer::Storage& s, void* out, std::size_t offset, std::size_t bytes);
void readRows(const ComputeBuffer::Storage& s, std::uint8_t* out, std::size_t offset, std::size_t rowBytes,
              std::size_t pitch, std::size_t rows);
void copyRect(const RenderTexture::Storage& src, RenderTexture::Storage& dst, PixelRect rect);
void writeBuffer(ComputeBuffer::Storage& s, const void* data, std::size_t bytes);

void dispatch(ComputeShader::Program& p, const KernelSource& source, int gx, int gy, int gz);
void releaseProgram(ComputeShader::Program& p);
} // namespace gl

} // namespace lv::gpu
