// The field's two compute shaders, each a GLSL file beside this one and its C++ twin for the CPU
// backend: coverage (kernel "CSMain", coverage.comp) and pixel changes (kernel 0, pixel_change.comp).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "coverage/PixelChange.h"
#include "platform/render/gpu/gpu.h"

namespace kernels {

std::shared_ptr<lv::gpu::ComputeShader> coverageShader();
std::shared_ptr<lv::gpu::ComputeShader> pixelChangeShader();

// The change kernel's work over rect (inside the dispatch's reach) in one pass over the CPU backend's
// texels, for the shader pixelChangeShader() makes, where results already hold a whole pass of that
// kernel over the same grass colours: an element's pixel and colour never change, so only each
// element's change is written, with the kernel's bits, and the index of each that is not zero goes
// on changed, in index order. False, with nothing done, where the kernel must run: on OpenGL, for
// textures that are not RGBA8 in memory, for another shader.
bool scanChanges(const lv::gpu::ComputeShader& shader, const lv::gpu::RenderTexture& input,
                 const lv::gpu::RenderTexture& last, lv::gpu::PixelRect rect,
                 std::vector<PixelChange>& results, std::vector<std::size_t>& changed);

// Both kernels also take "originX" and "originY", the first pixel of the dispatch (multiples of 8;
// 0, 0 for the whole mask), so a dispatch may cover only the rectangle that changed. Their C++ twins
// take ranges of groups.

} // namespace kernels
