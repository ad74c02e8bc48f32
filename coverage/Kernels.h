// The field's two compute shaders, each a GLSL file beside this one and its C++ twin for the CPU
// backend: coverage (kernel "CSMain", coverage.comp) and pixel changes (kernel 0, pixel_change.comp).
#pragma once

#include <memory>

#include "platform/render/gpu/gpu.h"

namespace kernels {

std::shared_ptr<lv::gpu::ComputeShader> coverageShader();
std::shared_ptr<lv::gpu::ComputeShader> pixelChangeShader();

// Both kernels also take "originX" and "originY", the first pixel of the dispatch (multiples of 8;
// 0, 0 for the whole mask), so a dispatch may cover only the rectangle that changed. Their C++ twins
// take ranges of groups.

} // namespace kernels
