#include "platform/render/gl/gpu_bridge.h"

#if LV_HAVE_GPU_BACKEND
#include "platform/render/gpu/gpu.h"
#endif

namespace lv::gl {

#if LV_HAVE_GPU_BACKEND

void selectGpuBackend(bool useCurrentContext) {
    gpu::select(gpu::Preference::Auto, useCurrentContext);
}

void shutdownGpuBackend() {
    gpu::shutdown();
}

RenderTextureView viewOf(const Texture& texture) {
    RenderTextureView view;
    const auto* rt = dynamic_cast<const gpu::RenderTexture*>(&texture);
    if (!rt) return view;
    view.isRenderTexture = true;
    view.created = rt->isCreated();
    view.version = rt->contentVersion;
    if (gpu::current() == gpu::Backend::OpenGL && rt->isCreated()) view.glName = rt->nativeHandle();
    return view;
}

std::vector<std::uint8_t> readRenderTexture(const Texture& texture) {
    const auto* rt = dynamic_cast<const gpu::RenderTexture*>(&texture);
    if (!rt || !rt->isCreated() || rt->descriptor().format != gpu::ColorFormat::RGBA8) return {};
    return rt->readPixels();
}

#else

void selectGpuBackend(bool) {}
void shutdownGpuBackend() {}
RenderTextureView viewOf(const Texture&) {
    return {};
}
std::vector<std::uint8_t> readRenderTexture(const Texture&) {
    return {};
}

#endif

} // namespace lv::gl
