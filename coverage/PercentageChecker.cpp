#include "coverage/PercentageChecker.h"

#include <fmt/format.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "coverage/Kernels.h"
#include "coverage/Materials.h"
#include "platform/core/compat.h"

namespace game {

namespace {

// The copy's description: the mask's size, depth bits and colour format, random writes on.
lv::gpu::RenderTextureDesc copyOf(const lv::Texture& mask) {
    lv::gpu::RenderTextureDesc d;
    if (const auto* rt = dynamic_cast<const lv::gpu::RenderTexture*>(&mask)) {
        d.depthBits = rt->descriptor().depthBits;
        d.format = rt->descriptor().format;
    }
    d.width = mask.width();
    d.height = mask.height();
    d.enableRandomWrite = true;
    return d;
}

// The ones among n floats, by their bits, and whether every one is 0 or 1.
struct Tally {
    std::int64_t ones = 0;
    bool counted = true;
};
Tally tally(const float* values, std::size_t n) {
    constexpr std::uint32_t One = lv::bitCast<std::uint32_t>(1.0f);
    std::uint32_t ones = 0, others = 0; // n is at most 2^24 here
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, values + i, sizeof bits);
        ones += bits == One;
        others |= static_cast<std::uint32_t>(bits != One && bits != 0);
    }
    return {ones, others == 0};
}

} // namespace

void PercentageChecker::start() {
    _mainMaterial = materialInstance(*_meshRenderer, _matIndex);
    _txid = lv::Shader::propertyToID(_mainTexName);
    kernelindex = _cs->findKernel("CSMain");
    _texture = _mainMaterial->texture(lv::Shader::propertyName(_txid));
    if (!_texture) throw lv::MissingReference(fmt::format("the material has no \"{}\"", _mainTexName));
    const std::size_t count =
        static_cast<std::size_t>(_texture->width()) * static_cast<std::size_t>(_texture->height());
    results = std::vector<float>(count);
    sumBuffer = std::make_shared<lv::gpu::ComputeBuffer>(count, sizeof(float));
    ready_ = true;
}

void PercentageChecker::update() {
    if (!ready_) return; // a failed start-up measures nothing
    _texture = _mainMaterial->texture(lv::Shader::propertyName(_txid));
    if (!_texture) throw lv::MissingReference(fmt::format("the material has no \"{}\"", _mainTexName));
    if (_texture != castFrom_) { // the cast once a texture
        castFrom_ = _texture;
        asMask_ = std::dynamic_pointer_cast<lv::gpu::RenderTexture>(_texture);
    }
    if (fullPass || !asMask_ || !measureChanges(asMask_)) measureWholeMask();
    showAndCheck();
}

void PercentageChecker::measureWholeMask() {
    mask_.reset();
    measuredOn_.reset();
    mowed_ = -1;
    const std::shared_ptr<lv::gpu::RenderTexture> copy = copies_.acquire(copyOf(*_texture));

    const std::shared_ptr<lv::gpu::RenderTexture> previous = lv::gpu::RenderTargets::active();
    lv::gpu::RenderTargets::setActive(std::dynamic_pointer_cast<lv::gpu::RenderTexture>(_texture));
    lv::gpu::Graphics::copyTexture(*_texture, *copy);
    lv::gpu::RenderTargets::setActive(previous);

    dispatchOver(copy, {0, 0, _texture->width() / 8 * 8, _texture->height() / 8 * 8});
    ++wholePasses_;
    sumBuffer->getData(results);
    percentage = indexOrderSum(results) / static_cast<float>(results.size());
    copies_.release(copy);
}

bool PercentageChecker::measureChanges(const std::shared_ptr<lv::gpu::RenderTexture>& mask) {
    const std::size_t count = results.size();
    const int width = mask->width(), height = mask->height();
    if (count != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) ||
        count > (std::size_t{1} << 24)) // the count is the index-order sum only up to 2^24
        return false;
    // The CPU backend measures the mask itself: its texels stay put while the frame's readers run, so
    // a copy would only move bytes. Elsewhere the shared copy.
    const bool inPlace = mask->cpuTexels() != nullptr;
    if (inPlace ? measuredOn_ != mask || measuredWith_ != _cs.get()
                : !mask_ || mask_->source() != mask || measuredWith_ != _cs.get()) {
        mask_ = inPlace ? nullptr : lv::gpu::Mirror::of(mask);
        measuredOn_ = inPlace ? mask : nullptr;
        measuredWith_ = _cs.get();
        mowed_ = -1;
    }
    const std::shared_ptr<lv::gpu::RenderTexture>& copy = inPlace ? mask : mask_->update();
    const lv::gpu::PixelRect changed = copy->changedSince(measured_);
    const lv::gpu::PixelRect area{0, 0, width / 8 * 8, height / 8 * 8}; // what the dispatch reaches
    const bool whole = mowed_ < 0 || changed == copy->bounds();
    const lv::gpu::PixelRect rect = whole ? area : changed.aligned(8, area.x1, area.y1);
    const std::uint64_t from = measured_;
    measured_ = copy->contentVersion;
    if (rect.empty()) return true; // nothing painted: the share stands

    // On the CPU backend the changes the patch's scan found this frame, else one scan of the
    // rectangle, write the elements and count them.
    bool allCounted = true;
    const kernels::ChangeFeed* feed = whole || !inPlace ? nullptr : kernels::publishedFeed(*copy, from);
    const bool fed = feed && kernels::applyFeed(*_cs, *copy, *feed, area, results, mowed_, allCounted);
    if (fed || (!whole && kernels::scanCoverage(*_cs, *copy, rect, results, mowed_, allCounted))) {
        ++rectPasses_;
        fedPasses_ += fed ? 1 : 0;
        takeShare(allCounted);
        return true;
    }
    dispatchOver(copy, rect);
    bool counted = true; // every element 0 or 1
    ++(whole ? wholePasses_ : rectPasses_);
    if (whole) {
        sumBuffer->getData(results);
        const Tally now = tally(results.data(), results.size());
        mowed_ = now.ones;
        counted = now.counted;
    } else {
        const std::size_t pitch = static_cast<std::size_t>(width);
        const std::size_t rowLength = static_cast<std::size_t>(rect.width());
        const std::size_t rows = static_cast<std::size_t>(rect.height());
        float* const first =
            results.data() + static_cast<std::size_t>(rect.y0) * pitch + static_cast<std::size_t>(rect.x0);
        for (std::size_t r = 0; r < rows; ++r) // what the rectangle held
            mowed_ -= tally(first + r * pitch, rowLength).ones;
        sumBuffer->getRows(first, static_cast<std::size_t>(first - results.data()) * sizeof(float),
                           rowLength * sizeof(float), pitch * sizeof(float), rows);
        for (std::size_t r = 0; r < rows; ++r) { // and holds now
            const Tally now = tally(first + r * pitch, rowLength);
            mowed_ += now.ones;
            counted = counted && now.counted;
        }
    }
    takeShare(counted);
    return true;
}

void PercentageChecker::takeShare(bool counted) {
    const float count = static_cast<float>(results.size());
    if (!counted) { // not a count: the sum of them all, and the whole mask next time
        mowed_ = -1;
        percentage = indexOrderSum(results) / count;
        return;
    }
    percentage = static_cast<float>(mowed_) / count;
}

void PercentageChecker::dispatchOver(const std::shared_ptr<lv::gpu::RenderTexture>& input,
                                     lv::gpu::PixelRect rect) {
    _cs->setBuffer(kernelindex, "diffSum", *sumBuffer);
    _cs->setFloat(kernelindex, "resolution", static_cast<float>(input->width()));
    _cs->setFloat(kernelindex, "originX", static_cast<float>(rect.x0));
    _cs->setFloat(kernelindex, "originY", static_cast<float>(rect.y0));
    _cs->setTexture(kernelindex, "Input", input, lv::gpu::ComputeShader::Access::ReadOnly);
    _cs->dispatch(kernelindex, rect.width() / 8, rect.height() / 8, 1);
    _cs->setTexture(kernelindex, "Input", nullptr);
}

void PercentageChecker::showAndCheck() {
    _filledSlider->setFillAmount(percentage);
    if (static_cast<double>(percentage) > Threshold) {
        lv::SceneManager::loadScene(nextScene(lv::SceneManager::activeScene().buildIndex,
                                              lv::SceneManager::sceneCount(), levelScenes));
    }
}

int PercentageChecker::nextScene(int current, int count, const std::vector<int>& levelScenes) {
    if (levelScenes.empty()) return current == count - 1 ? 1 : current + 1;
    int first = -1, next = -1;
    for (int i : levelScenes) {
        if (i < 1 || i >= count) continue;
        if (first < 0 || i < first) first = i;
        if (i > current && (next < 0 || i < next)) next = i;
    }
    if (next >= 0) return next;
    return first >= 0 ? first : 1;
}

void PercentageChecker::onDestroy() {
    if (sumBuffer) sumBuffer->release();
    castFrom_.reset();
    asMask_.reset();
    mask_.reset();
    measuredOn_.reset();
}

// The kernel writes only 0 and 1, so every partial sum is an integer; up to 2^24 elements each is
// exact in single precision, and counting the ones gives the bits of the index-order sum. Any other
// value, or more elements, takes the serial sum.
float PercentageChecker::indexOrderSum(const std::vector<float>& values) {
    if (values.size() <= (std::size_t{1} << 24)) {
        const Tally t = tally(values.data(), values.size());
        if (t.counted) return static_cast<float>(t.ones);
    }
    float sum = 0;
    for (const float v : values)
        sum += v;
    return sum;
}

} // namespace game
