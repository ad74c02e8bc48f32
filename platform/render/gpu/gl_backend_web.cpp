// The browser build's OpenGL backend: WebGL2 (OpenGL ES 3.0) has no compute shaders, so the backend
// never starts there and the kernels run on the CPU backend. Nothing but a program's release is reached.
#include <stdexcept>

#include "platform/render/gpu/internal.h"

namespace lv::gpu::gl {

namespace {
[[noreturn]] void unreachable() {
    throw std::logic_error("the OpenGL compute backend is not in the browser build");
}
} // namespace

bool start(bool, std::string&, std::string& why) {
    why = "WebGL2 has no compute shaders";
    return false;
}
void stop() {}
bool probe(std::string& why) {
    why = "WebGL2 has no compute shaders";
    return false;
}

bool createTexture(RenderTexture::Storage&, const RenderTextureDesc&, std::string&) {
    unreachable();
}
void releaseTexture(RenderTexture::Storage&, const RenderTextureDesc&) {
    unreachable();
}
void clearTexture(RenderTexture::Storage&, const RenderTextureDesc&) {
    unreachable();
}
std::vector<std::uint8_t> readTexture(const RenderTexture::Storage&, const RenderTextureDesc&) {
    unreachable();
}
void writeTexture(RenderTexture::Storage&, const RenderTextureDesc&, const std::uint8_t*) {
    unreachable();
}
void uploadRgba8(RenderTexture::Storage&, const RenderTextureDesc&, const std::uint8_t*) {
    unreachable();
}
void copy(const RenderTexture::Storage&, const RenderTextureDesc&, RenderTexture::Storage&,
          const RenderTextureDesc&) {
    unreachable();
}
void bindTarget(const RenderTexture::Storage*, int, int, bool) {
    unreachable();
}
bool createBuffer(ComputeBuffer::Storage&, std::string&) {
    unreachable();
}
void releaseBuffer(ComputeBuffer::Storage&) {
    unreachable();
}
void readBuffer(const ComputeBuffer::Storage&, void*, std::size_t, std::size_t) {
    unreachable();
}
void readRows(const ComputeBuffer::Storage&, std::uint8_t*, std::size_t, std::size_t, std::size_t,
              std::size_t) {
    unreachable();
}
void copyRect(const RenderTexture::Storage&, RenderTexture::Storage&, PixelRect) {
    unreachable();
}
void writeBuffer(ComputeBuffer::Storage&, const void*, std::size_t) {
    unreachable();
}
void dispatch(ComputeShader::Program&, const KernelSource&, int, int, int) {
    unreachable();
}
// Every compute shader lets its programs go; none has a GL program here.
void releaseProgram(ComputeShader::Program&) {}

} // namespace lv::gpu::gl
