// The field's two compute shaders, each a GLSL file beside this one and its C++ twin for the CPU
// backend: coverage (kernel "CSMain", coverage.comp) and pixel changes (kernel 0, pixel_change.comp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "coverage/PixelChange.h"
#include "platform/render/gpu/gpu.h"

namespace game::kernels {

std::shared_ptr<lv::gpu::ComputeShader> coverageShader();
std::shared_ptr<lv::gpu::ComputeShader> pixelChangeShader();

// What a change scan tells of the changed pixels beside listing them, so that no reader walks the
// list again: those whose red byte crossed 128 (the coverage kernel's 0 and 1 swapped), and the cuts,
// the pixels whose red byte moved by cutFrom or more either way (256: none), with the last Kept of them.
struct ScanTally {
    static constexpr int Kept = 40;
    int cutFrom = 256;
    std::vector<std::uint32_t> crossed;    // indices, in index order
    std::int64_t cuts = 0;                 // cut pixels in the scan
    std::array<ChangedPixel, Kept> last{}; // cut n (from 0, in index order) at n % Kept
};

// What the change kernel finds over rect (inside the dispatch's reach), in one pass over the CPU
// backend's texels, for the shader pixelChangeShader() makes: each pixel whose red byte differs from
// last's goes on changed (appended, in index order) with the signed difference, and rect of input is
// copied into last in the same pass; tally is set afresh for the same pixels. No change records are
// written. False, with nothing done, where the kernel must run: on OpenGL, for textures that are not
// RGBA8 in memory, for another shader.
bool scanChanges(const lv::gpu::ComputeShader& shader, const lv::gpu::RenderTexture& input,
                 lv::gpu::RenderTexture& last, lv::gpu::PixelRect rect, std::vector<ChangedPixel>& changed,
                 ScanTally& tally);

// The coverage kernel's work over rect (inside the dispatch's reach) in one pass over the CPU
// backend's texels, for the shader coverageShader() makes: each element of results in rect becomes 1
// or 0 as the kernel writes it, and ones gains the ones it now holds less those it held; allCounted
// says whether every element it held was 0 or 1. False, with nothing done, where the kernel must run.
bool scanCoverage(const lv::gpu::ComputeShader& shader, const lv::gpu::RenderTexture& input,
                  lv::gpu::PixelRect rect, std::vector<float>& results, std::int64_t& ones, bool& allCounted);

// The changes a scan found on a mask, for the frame's other readers of the same mask: every pixel
// whose red byte differs between the mask's versions from and to is on changed, in index order, and
// none outside rect. Its owner keeps the mask alive while it is published.
struct ChangeFeed {
    const lv::gpu::RenderTexture* mask = nullptr; // null: nothing to read
    std::uint64_t from = 0, to = 0;
    lv::gpu::PixelRect rect;
    const std::vector<ChangedPixel>* changed = nullptr;
    // Of changed, those whose red byte crossed 128 between from and to; null: not told apart.
    const std::vector<std::uint32_t>* crossed = nullptr;
};

// Puts feed up for the readers of its mask (held weakly: it goes with its owner).
void publish(const std::shared_ptr<const ChangeFeed>& feed);
// The feed of mask from version `from` up to its current one, else null.
const ChangeFeed* publishedFeed(const lv::gpu::RenderTexture& mask, std::uint64_t from);

// The coverage kernel's work over the feed's rectangle, from the changes it lists: each listed
// element of results becomes 1 or 0 as the kernel writes it (the others hold the kernel's value
// already when results are those of the feed's from), and ones and allCounted as scanCoverage gives
// them for the listed elements. Where the feed tells which crossed 128, only those are written: a
// change that did not cross leaves the kernel's value as it was. False, with nothing done, where it
// cannot stand for the kernel: another shader, another mask, a rectangle outside area (the dispatch's
// reach), a change outside the mask.
bool applyFeed(const lv::gpu::ComputeShader& shader, const lv::gpu::RenderTexture& input,
               const ChangeFeed& feed, lv::gpu::PixelRect area, std::vector<float>& results,
               std::int64_t& ones, bool& allCounted);

// Both kernels also take "originX" and "originY", the first pixel of the dispatch (multiples of 8;
// 0, 0 for the whole mask), so a dispatch may cover only the rectangle that changed. Their C++ twins
// take ranges of groups.

} // namespace game::kernels
