// What the renderer and the hosts need from the GPU module: picking its backend on a GL context, and
// the GL texture or the pixels behind a render texture.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/render/render.h"

namespace lv::gl {

// Picks the GPU backend from choice ("auto": OpenGL when it can be had on a hardware renderer, "gl",
// "cpu"; anything else counts as "auto") and logs the one "GPU: ..." line. With useCurrentContext the
// caller's GL context is current and the backend works on it, so its render textures can be sampled by
// the renderer; otherwise the backend makes a context of its own. True when the backend is OpenGL.
bool selectGpuBackend(bool useCurrentContext, std::string_view choice = "auto");
void shutdownGpuBackend();

struct RenderTextureView {
    bool isRenderTexture = false; // false: an ordinary texture, read its pixels()
    bool created = false;         // a render texture's storage exists
    std::uint32_t glName = 0;     // the GL texture on the current context; 0 when it lives elsewhere
    std::uint64_t version = 0;    // raised whenever the GPU side changes
    // The CPU backend's RGBA8 texels in place (rows from the bottom), or null.
    const std::uint8_t* texels = nullptr;
    int changed[4] = {0, 0, 0, 0}; // x0, y0, x1, y1: what may differ from version `since`
};
// since: a version seen before, whose difference to now is given in changed.
RenderTextureView viewOf(const Texture& texture, std::uint64_t since = 0);
// RGBA8 pixels of a render texture that has no GL name here (rows from the bottom); empty if none.
std::vector<std::uint8_t> readRenderTexture(const Texture& texture);

} // namespace lv::gl
