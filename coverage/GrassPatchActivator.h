// A field patch. Its trigger volume switches the mower's painting on (entry) and off (exit) and hands
// the patch's canvases to the painter. While the mower is inside, each frame it compares a copy of the
// grass mask with the previous frame's in the change kernel and plays a clipping, tinted like the
// grass there, at every pixel that changed by more than 0.1, from a pool of 40.
//
// Only the rectangle that changed since the last frame can hold changes, so after the first whole
// comparison of a visit the kernel runs over that rectangle of the shared mask copy, the elements of
// the previous rectangle are cleared to no change, and only the rectangle is scanned. `results` holds
// the same bits as the whole comparison at every frame; fullPass keeps to that, the reference. On the
// CPU backend those frames are one scan of the rectangle against the previous copy that finds the
// changed pixels and copies it, and write no records: there `results` holds the records of the
// visit's first, whole comparison, and the scan's changes are published for the mask's other readers
// (the coverage checker, which takes only those that crossed 128). The same scan counts the cuts
// and keeps the last 40, the only ones that place clippings. changedPixels() gives each frame's
// changes on every path.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "coverage/Kernels.h"
#include "coverage/PixelChange.h"
#include "platform/core/core.h"
#include "platform/fx/fx.h"
#include "platform/paint/paint.h"
#include "platform/render/gpu/gpu.h"
#include "platform/render/gpu/mirror.h"
#include "platform/render/gpu/pool.h"
#include "platform/render/render.h"

namespace game {

class GrassPatchActivator : public lv::Behaviour<GrassPatchActivator> {
public:
    static constexpr int PoolSize = 40;
    static constexpr double ChangeThreshold = 0.1;
    static constexpr float ClippingHeight = 0.5f; // above the patch

    // Painting hand-over.
    lv::Ref<lv::PaintCanvas> _removeCanvas;
    lv::Ref<lv::PaintCanvas> _windCanvas;
    bool _hasBeeIn = false;
    bool _hasCopy = false;

    // Clippings.
    std::shared_ptr<lv::gpu::ComputeShader> computeShader;
    std::vector<PixelChange> results;
    lv::Ref<lv::GameObject> grassParticle; // template: a particle system and a GrassParticle
    lv::Ref<lv::Transform> uv00;           // world position of mask texture coordinate (0, 0)
    lv::Ref<lv::Transform> uv11;           // and of (1, 1)
    std::vector<lv::Ref<lv::ParticleSystem>> particlePool;
    int particleIndex = 0;
    lv::Ref<lv::Renderer> _mr;
    std::shared_ptr<lv::gpu::RenderTexture> renderTexture;
    std::shared_ptr<lv::gpu::RenderTexture> lastRenderTexture;
    std::shared_ptr<lv::gpu::RenderTexture> grassTexture;
    std::shared_ptr<lv::gpu::ComputeBuffer> resultsBFF;
    bool _isSetUp = false;
    bool fullPass = false; // every frame over the whole mask (the reference)

    // Frames measured over the whole mask, and over only what changed (what the work costs).
    std::int64_t wholeMaskPasses() const { return wholePasses_; }
    std::int64_t changedRectPasses() const { return rectPasses_; }

    // The pixels that changed in the last frame compared, in index order.
    const std::vector<ChangedPixel>& changedPixels() const { return frameChanges_; }

    void start() override;
    void update() override;
    void onContactStart(lv::GameObject& other) override;
    void onContactStop(lv::GameObject& other) override;
    void onDestroy() override;

private:
    void DoParticle(lv::Vec3 position, lv::Vec4 colour);
    void playClippings();
    void compareWholeMask(); // the reference: fresh copies, every pixel
    void compareChanges();   // only what changed, on the shared mask copy
    // The visit's whole comparison on the shared copy, the reference the rectangles go on from.
    void compareWholeMaskOnCopy(const std::shared_ptr<lv::gpu::RenderTexture>& copy, lv::gpu::PixelRect area);
    void playFrameChanges(int width, int height); // the clippings of frameChanges_
    void dispatchOver(const std::shared_ptr<lv::gpu::RenderTexture>& input, lv::gpu::PixelRect rect);
    void playChangesIn(lv::gpu::PixelRect rect, float width, float height);
    void playChange(const PixelChange& e, float width, float height); // when over the threshold

    std::shared_ptr<lv::gpu::Mirror> mask_; // the shared copy of renderTexture
    std::uint64_t compared_ = 0;            // the copy's version lastRenderTexture holds
    lv::gpu::PixelRect previous_;           // where results may hold changes from the last frame
    bool wholeInResults_ = false;           // results hold a whole comparison of this visit
    const lv::gpu::ComputeShader* comparedWith_ = nullptr; // the kernel results came from

    lv::gpu::RenderTexturePool copies_; // under the per-frame mask copies
    std::vector<bool> played_;          // pool entries taken this frame
    std::vector<lv::Vec3> placed_;      // where their last change this frame put them
    std::vector<std::size_t> changed_;  // the elements of results a scan found changed
    bool changesListed_ = false;        // and every other element holds no change
    bool recordsKept_ = true;           // results are those of the frame last compared
    bool inPlace_ = false;              // comparing the mask itself, not the shared copy
    // The patch's pose the pool's local pose was last worked out from, and that pose.
    bool poseKnown_ = false;
    lv::Mat4 poseWorld_{1};
    lv::Quat poseRotation_ = lv::math::identity();
    lv::Mat4 toLocal_{1};
    lv::Quat localUp_ = lv::math::identity();
    lv::Quat localUpSet_ = lv::math::identity(); // localUp_ as setLocalRotation keeps it
    std::vector<ChangedPixel> frameChanges_;
    struct GrassOf { // the grass texel offsets of the mask's columns and rows
        int width = 0, height = 0, txtW = 0, txtH = 0;
        std::vector<std::size_t> column, row;
    } grassOf_;
    kernels::ScanTally tally_; // of frameChanges_, where the CPU scan found them
    static_assert(kernels::ScanTally::Kept == PoolSize, "the scan keeps the cuts that place the pool");
    std::shared_ptr<kernels::ChangeFeed> feed_; // frameChanges_ of the CPU scan, for the checker
    std::int64_t wholePasses_ = 0, rectPasses_ = 0;
    bool ready_ = false; // start-up went through
};

} // namespace game
