/*
 * Wraps the GPU module for the renderer: choosing and shutting down its backend, and looking
 * behind a Texture to see whether it is a render texture and where its contents can be read.
 */
#include "platform/render/gl/gpu_bridge.h"

#include "platform/render/gpu/gpu.h"

namespace lv::gl {

bool selectGpuBackend(bool useCurrentContext, std::string_view choice) {
    const gpu::Preference preference = choice == "gl"    ? gpu::Preference::OpenGL
                                       : choice == "cpu" ? gpu::Preference::Cpu
                                                         : gpu::Preference::Auto;
    return gpu::select(preference, useCurrentContext).backend == gpu::Backend::OpenGL;
}

void shutdownGpuBackend() {
    gpu::shutdown();
}

RenderTextureView viewOf(const Texture& texture, std::uint64_t since) {
    RenderTextureView view;
    const auto* rt = dynamic_cast<const gpu::RenderTexture*>(&texture);
    if (!rt) return view;
    view.isRenderTexture = true;
    view.created = rt->isCreated();
    view.version = rt->contentVersion;
    // Stays 0 under the other backends or before storage exists, which tells the caller to upload
    // from texels or readRenderTexture instead.
    if (gpu::current() == gpu::Backend::OpenGL && view.created) view.glName = rt->nativeHandle();
    view.texels = rt->cpuTexels();
    const gpu::PixelRect changed = rt->changedSince(since);
    view.changed[0] = changed.x0;
    view.changed[1] = changed.y0;
    view.changed[2] = changed.x1;
    view.changed[3] = changed.y1;
    return view;
}

std::vector<std::uint8_t> readRenderTexture(const Texture& texture) {
    const auto* rt = dynamic_cast<const gpu::RenderTexture*>(&texture);
    // Callers count on four bytes a texel, so other formats give an empty vector, as ordinary
    // textures do.
    if (!rt || !rt->isCreated() || rt->descriptor().format != gpu::ColorFormat::RGBA8) return {};
    return rt->readPixels();
}

} // namespace lv::gl
