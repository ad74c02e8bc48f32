#include "coverage/GrassPatchActivator.h"

#include <cmath>
#include <exception>
#include <typeinfo>

#include "coverage/PositionPainter.h"

namespace {

// The mask copy: the mask's full description, random writes on.
lv::gpu::RenderTextureDesc copyOf(const lv::gpu::RenderTexture& mask) {
    lv::gpu::RenderTextureDesc d = mask.descriptor();
    d.enableRandomWrite = true;
    return d;
}

// The grass colour copy: the source's size, depth value 1, the default 8-bit colour format.
std::shared_ptr<lv::gpu::RenderTexture> copyGrass(const lv::Texture& source) {
    lv::gpu::RenderTextureDesc d;
    d.width = source.width();
    d.height = source.height();
    d.depthBits = 1;
    d.format = lv::gpu::ColorFormat::RGBA8;
    d.enableRandomWrite = true;
    auto copy = std::make_shared<lv::gpu::RenderTexture>("GrassTXT", d);
    copy->create();
    lv::gpu::Graphics::copyTexture(source, *copy);
    return copy;
}

} // namespace

void GrassPatchActivator::start() {
    _isSetUp = static_cast<bool>(_mr);
    if (!_isSetUp) return;

    for (int i = 0; i < PoolSize; ++i) {
        lv::GameObject& clipping = lv::instantiate(*grassParticle);
        lv::ParticleSystem* system = clipping.getComponent<lv::ParticleSystem>();
        if (!system) throw lv::MissingReference("the clipping template has no particle system");
        particlePool.emplace_back(system);
        clipping.transform().setParent(&transform());
        clipping.setActive(false);
    }
    played_.assign(PoolSize, false);

    const lv::Material& material = _mr->material();
    renderTexture = std::dynamic_pointer_cast<lv::gpu::RenderTexture>(material.texture("_NoGrassTex"));
    if (!renderTexture) throw std::bad_cast(); // the canvas has not installed the mask
    const std::shared_ptr<lv::Texture> grass = material.texture("_GrassTex");
    if (!grass) throw lv::MissingReference("the field material has no \"_GrassTex\"");
    grassTexture = copyGrass(*grass);

    const std::size_t count =
        static_cast<std::size_t>(renderTexture->width()) * static_cast<std::size_t>(renderTexture->height());
    results = std::vector<PixelChange>(count);
    resultsBFF = std::make_shared<lv::gpu::ComputeBuffer>(count, sizeof(PixelChange));
    ready_ = true;
}

void GrassPatchActivator::update() {
    if (!_isSetUp || !_hasBeeIn || !ready_) return;

    const std::shared_ptr<lv::gpu::RenderTexture> copy = copies_.acquire(copyOf(*renderTexture));
    lv::gpu::Graphics::copyTexture(*renderTexture, *copy);
    if (!_hasCopy) {
        copies_.release(lastRenderTexture);
        lastRenderTexture = copy;
        _hasCopy = true;
        return;
    }

    computeShader->setBuffer(0, "results", *resultsBFF);
    computeShader->setFloat(0, "width", static_cast<float>(copy->width()));
    computeShader->setFloat(0, "txtW", static_cast<float>(grassTexture->width()));
    computeShader->setFloat(0, "txtH", static_cast<float>(grassTexture->height()));
    computeShader->setTexture(0, "GrassTXT", grassTexture);
    computeShader->setTexture(0, "InputTXT", copy);
    computeShader->setTexture(0, "LastInputTXT", lastRenderTexture);
    computeShader->dispatch(0, copy->width() / 8, copy->height() / 8, 1);
    resultsBFF->getData(results);

    copies_.release(lastRenderTexture);
    lastRenderTexture = copy;

    // Mask columns run along world x, rows along world z.
    const lv::Vec3 from = uv00->position(), to = uv11->position();
    const float width = static_cast<float>(copy->width()), height = static_cast<float>(copy->height());
    const float y = transform().position().y + ClippingHeight;
    for (const PixelChange& e : results) {
        if (!(std::fabs(static_cast<double>(e.change)) > ChangeThreshold)) continue;
        DoParticle({e.x / width * (to.x - from.x) + from.x, y, e.y / height * (to.z - from.z) + from.z},
                   {e.r, e.g, e.b, 1});
    }
    playClippings();
}

// Takes the next pool entry and sets it up at position; it plays once the frame's changes are done
// (see playClippings).
void GrassPatchActivator::DoParticle(lv::Vec3 position, lv::Vec4 colour) {
    const int index = particleIndex;
    particleIndex = (particleIndex + 1) % PoolSize;
    lv::ParticleSystem& system = *particlePool[static_cast<std::size_t>(index)];
    system.startColor = colour;
    system.transform().setPositionAndRotation(position, lv::math::lookRotation(lv::math::Up));
    played_[static_cast<std::size_t>(index)] = true;
}

// A system emits its burst where it stands when it plays, so each entry taken this frame plays once,
// where its last change put it: at most 40 clippings, at the frame's last 40 changed pixels.
void GrassPatchActivator::playClippings() {
    for (std::size_t i = 0; i < played_.size(); ++i) {
        if (!played_[i]) continue;
        played_[i] = false;
        lv::ParticleSystem& system = *particlePool[i];
        system.gameObject().setActive(true);
        system.stop();
        system.play();
    }
}

void GrassPatchActivator::onContactStart(lv::GameObject& other) {
    try {
        PositionPainter* painter = other.getComponent<PositionPainter>();
        if (!painter) return;
        _hasBeeIn = true;
        painter->_removeCanvas = _removeCanvas;
        painter->_bendCanvas = _windCanvas;
        painter->_isPainting = true;
    } catch (const std::exception&) {
        // A failed hand-over changes nothing more.
    }
}

void GrassPatchActivator::onContactStop(lv::GameObject& other) {
    PositionPainter* painter = other.getComponent<PositionPainter>();
    if (!painter) return;
    _hasBeeIn = false;
    _hasCopy = false;
    painter->_isPainting = false;
}

void GrassPatchActivator::onDestroy() {
    if (resultsBFF) resultsBFF->release();
    lastRenderTexture.reset();
    copies_.clear();
}
