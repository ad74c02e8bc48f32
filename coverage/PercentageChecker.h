// Measures every frame which share of the field has been mowed: the coverage kernel turns a copy of
// the grass mask into one mowed amount per pixel, the amounts are read back and averaged, the mean
// fills the bar, and past 95 % the next scene of the build loads (after the last: build index 1).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/render/gpu/gpu.h"
#include "platform/render/gpu/pool.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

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

    void start() override;
    void update() override;
    void onDestroy() override;

private:
    // The sum of values in index order in single precision, from 0.
    static float indexOrderSum(const std::vector<float>& values);

    lv::gpu::RenderTexturePool copies_; // under the per-frame mask copy
    bool ready_ = false;                // start-up went through
};
