#include "platform/render/gl/gpu_bridge.h"

#include "platform/render/gpu/gpu.h"

#include <string_view>

namespace lv::gl {

namespace {
gpu::Preference preference = gpu::Preference::Auto;
}

void preferGpuBackend(const char* choice) {
    const std::string_view c(choice);
    preference = c == "gl"    ? gpu::Preference::OpenGL
                 : c == "cpu" ? gpu::Preference::Cpu
                              : gpu::Preference::Auto;
}

void selectGpuBackend(bool useCurrentContext) {
    gpu::select(preference, useCurrentContext);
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
    if (gpu::current() == gpu::Backend::OpenGL && view.created) view.glName = rt->nativeHandle();
    return view;
}

std::vector<std::uint8_t> readRenderTexture(const Texture& texture) {
    const auto* rt = dynamic_cast<const gpu::RenderTexture*>(&texture);
    if (!rt || !rt->isCreated() || rt->descriptor().format != gpu::ColorFormat::RGBA8) return {};
    return rt->readPixels();
}

} // namespace lv::gl
