// Measures every frame which share of the field has been mowed: the coverage kernel turns a copy of
// the grass mask into one mowed amount per pixel, the amounts are read back and averaged, the mean
// fills the bar, and past 95 % the next scene of the build loads (after the last: build index 1).
//
// A frame changes only the stamp's rectangle of the mask, so the kernel runs over what changed since
// the last measure and a running count of mowed pixels gives the mean; a new mask, a change nobody
// recorded or values other than 0 and 1 take the pass over the whole mask. On the CPU backend, when
// the patch's scan of the same frame published the pixels that changed since the last measure, only
// those are measured. All give the same bits in `results` and `percentage`; fullPass keeps to the
// whole-mask pass, the reference.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/render/gpu/gpu.h"
#include "platform/render/gpu/mirror.h"
#include "platform/render/gpu/pool.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace game {

class PercentageChecker : public lv::Behaviour<PercentageChecker> {
public:
    static constexpr double Threshold = 0.95;

    float percentage = 0;
    std::vector<float> results;
    std::shared_ptr<lv::gpu::ComputeShader> _cs;
    lv::Ref<lv::Renderer> _meshRenderer;
    int _matIndex = 0;
    std::string _mainTexName = "_NoGrassTex";
    int _txid = 0;
    std::shared_ptr<lv::Material> _mainMaterial;
    std::shared_ptr<lv::Texture> _texture;
    int kernelindex = 0;
    lv::Ref<lv::Image> _filledSlider;
    std::shared_ptr<lv::gpu::ComputeBuffer> sumBuffer;
    // Build indices that hold a level scene, set by the scene: past the threshold the next of them
    // loads, wrapping to the first at 1 or above, so a mowed level never opens another kind of scene.
    // Empty: the next build index, wrapping to 1.
    std::vector<int> levelScenes;

    // The build index loaded from current, with count scenes in the build.
    static int nextScene(int current, int count, const std::vector<int>& levelScenes);

    bool fullPass = false; // every frame over the whole mask (the reference)

    // Frames measured over the whole mask, and over only what changed (what the work costs).
    std::int64_t wholeMaskPasses() const { return wholePasses_; }
    std::int64_t changedRectPasses() const { return rectPasses_; }
    // Of those over what changed, the frames measured from the changes the patch's scan published.
    std::int64_t fedPasses() const { return fedPasses_; }

    void start() override;
    void update() override;
    void onDestroy() override;

private:
    // The sum of values in index order in single precision, from 0.
    static float indexOrderSum(const std::vector<float>& values);
    void measureWholeMask(); // the reference: a fresh copy, every pixel
    // Only what changed in the shared mask copy; false when the whole mask must be measured.
    bool measureChanges(const std::shared_ptr<lv::gpu::RenderTexture>& mask);
    void dispatchOver(const std::shared_ptr<lv::gpu::RenderTexture>& input, lv::gpu::PixelRect rect);
    // The share from the running count, or from the sum of results where they are not all 0 or 1.
    void takeShare(bool counted);
    void showAndCheck(); // the bar and the threshold

    std::shared_ptr<lv::Texture> castFrom_;                // the texture asMask_ is of
    std::shared_ptr<lv::gpu::RenderTexture> asMask_;       // it as a render texture, or null
    lv::gpu::RenderTexturePool copies_;                    // under the per-frame mask copy
    std::shared_ptr<lv::gpu::Mirror> mask_;                // the shared copy the changes are measured on
    std::shared_ptr<lv::gpu::RenderTexture> measuredOn_;   // or the mask itself, on the CPU backend
    std::uint64_t measured_ = 0;                           // the copy's version that results hold
    std::int64_t mowed_ = -1;                              // elements of results that are 1; -1: not counted
    const lv::gpu::ComputeShader* measuredWith_ = nullptr; // the kernel results came from
    std::int64_t wholePasses_ = 0, rectPasses_ = 0, fedPasses_ = 0;
    bool ready_ = false; // start-up went through
};

} // namespace game
