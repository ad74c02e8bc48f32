#include "coverage/PercentageChecker.h"

#include <bit>
#include <cstdint>

#include "coverage/Materials.h"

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

} // namespace

void PercentageChecker::start() {
    _mainMaterial = materialInstance(*_meshRenderer, _matIndex);
    _txid = lv::Shader::propertyToID(_mainTexName);
    kernelindex = _cs->findKernel("CSMain");
    _texture = _mainMaterial->texture(lv::Shader::propertyName(_txid));
    if (!_texture) throw lv::MissingReference("the material has no \"" + _mainTexName + "\"");
    const std::size_t count =
        static_cast<std::size_t>(_texture->width()) * static_cast<std::size_t>(_texture->height());
    results = std::vector<float>(count);
    sumBuffer = std::make_shared<lv::gpu::ComputeBuffer>(count, sizeof(float));
    ready_ = true;
}

void PercentageChecker::update() {
    if (!ready_) return; // a failed start-up measures nothing
    _texture = _mainMaterial->texture(lv::Shader::propertyName(_txid));
    if (!_texture) throw lv::MissingReference("the material has no \"" + _mainTexName + "\"");
    const std::shared_ptr<lv::gpu::RenderTexture> copy = copies_.acquire(copyOf(*_texture));

    const std::shared_ptr<lv::gpu::RenderTexture> previous = lv::gpu::RenderTargets::active();
    lv::gpu::RenderTargets::setActive(std::dynamic_pointer_cast<lv::gpu::RenderTexture>(_texture));
    lv::gpu::Graphics::copyTexture(*_texture, *copy);
    lv::gpu::RenderTargets::setActive(previous);

    _cs->setBuffer(kernelindex, "diffSum", *sumBuffer);
    _cs->setFloat(kernelindex, "resolution", static_cast<float>(copy->width()));
    _cs->setTexture(kernelindex, "Input", copy);
    _cs->dispatch(kernelindex, _texture->width() / 8, _texture->height() / 8, 1);
    sumBuffer->getData(results);

    percentage = indexOrderSum(results) / static_cast<float>(results.size());
    _filledSlider->setFillAmount(percentage);
    if (static_cast<double>(percentage) > Threshold) {
        lv::SceneManager::loadScene(nextScene(lv::SceneManager::activeScene().buildIndex,
                                              lv::SceneManager::sceneCount(), levelScenes));
    }
    copies_.release(copy);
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
}

// The kernel writes only 0 and 1, so every partial sum is an integer; up to 2^24 elements each is
// exact in single precision, and counting the ones gives the bits of the index-order sum. Any other
// value, or more elements, takes the serial sum.
float PercentageChecker::indexOrderSum(const std::vector<float>& values) {
    constexpr std::uint32_t One = std::bit_cast<std::uint32_t>(1.0f);
    if (values.size() <= (std::size_t{1} << 24)) {
        std::uint32_t ones = 0, others = 0;
        for (const float v : values) {
            const auto bits = std::bit_cast<std::uint32_t>(v);
            ones += bits == One;
            others |= static_cast<std::uint32_t>(bits != One && bits != 0);
        }
        if (others == 0) return static_cast<float>(ones);
    }
    float sum = 0;
    for (const float v : values)
        sum += v;
    return sum;
}
