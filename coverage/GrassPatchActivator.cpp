#include "coverage/GrassPatchActivator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "coverage/Kernels.h"
#include "coverage/PositionPainter.h"
#include "platform/core/guard.h"

namespace game {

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

// The least change of a red byte whose share, in the kernel's floats, is over the threshold, as
// playChange compares it: the scan's cuts.
constexpr int cutFrom() {
    for (int v = 0; v <= 255; ++v)
        if (static_cast<double>(static_cast<float>(v) * (1.0f / 255.0f)) >
            GrassPatchActivator::ChangeThreshold)
            return v;
    return 256;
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
    placed_.assign(PoolSize, lv::Vec3(0));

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
    tally_.cutFrom = cutFrom();
    feed_ = std::make_shared<kernels::ChangeFeed>();
    feed_->changed = &frameChanges_;
    kernels::publish(feed_);
    ready_ = true;
}

void GrassPatchActivator::update() {
    if (!_isSetUp || !_hasBeeIn || !ready_) return;
    feed_->mask = nullptr; // frameChanges_ are rewritten
    if (fullPass)
        compareWholeMask();
    else
        compareChanges();
}

void GrassPatchActivator::compareWholeMask() {
    const std::shared_ptr<lv::gpu::RenderTexture> copy = copies_.acquire(copyOf(*renderTexture));
    lv::gpu::Graphics::copyTexture(*renderTexture, *copy);
    if (!_hasCopy) {
        copies_.release(lastRenderTexture);
        lastRenderTexture = copy;
        frameChanges_.clear();
        _hasCopy = true;
        return;
    }
    dispatchOver(copy, {0, 0, copy->width() / 8 * 8, copy->height() / 8 * 8});
    ++wholePasses_;
    resultsBFF->getData(results);
    changesListed_ = false;
    copies_.release(lastRenderTexture);
    lastRenderTexture = copy;
    playChangesIn({0, 0, copy->width(), copy->height()}, static_cast<float>(copy->width()),
                  static_cast<float>(copy->height()));
}

void GrassPatchActivator::compareChanges() {
    // The CPU backend compares the mask itself (its texels stay put while the frame's readers run),
    // elsewhere the shared copy; a change of the two takes the whole comparison.
    const bool inPlace = renderTexture->cpuTexels() != nullptr;
    if (inPlace != inPlace_) {
        inPlace_ = inPlace;
        wholeInResults_ = false;
    }
    if (inPlace)
        mask_.reset();
    else if (!mask_)
        mask_ = lv::gpu::Mirror::of(renderTexture);
    const std::shared_ptr<lv::gpu::RenderTexture>& copy = inPlace ? renderTexture : mask_->update();
    const int w = copy->width(), h = copy->height();
    if (!_hasCopy) { // the first frame inside: the copy to compare the next frame's with
        if (!lastRenderTexture || !lv::gpu::sameDescription(lastRenderTexture->descriptor(), copyOf(*copy))) {
            copies_.release(lastRenderTexture);
            lastRenderTexture = copies_.acquire(copyOf(*copy));
        }
        lv::gpu::Graphics::copyTexture(*copy, *lastRenderTexture);
        compared_ = copy->contentVersion;
        wholeInResults_ = false;
        frameChanges_.clear();
        _hasCopy = true;
        return;
    }
    const lv::gpu::PixelRect area{0, 0, w / 8 * 8, h / 8 * 8}; // what the dispatch reaches
    const lv::gpu::PixelRect changed = copy->changedSince(compared_);
    const std::uint64_t from = compared_;
    compared_ = copy->contentVersion;
    if (!wholeInResults_ || changed == copy->bounds() || comparedWith_ != computeShader.get()) {
        compareWholeMaskOnCopy(copy, area);
        return;
    }

    const lv::gpu::PixelRect rect = changed.aligned(8, area.x1, area.y1);
    frameChanges_.clear();
    // On the CPU backend one scan of the rectangle finds the changed pixels and copies it into the
    // previous copy; no change records are written, so results keep those of the last pass that did.
    if (!rect.empty() && grassTexture->cpuTexels() &&
        kernels::scanChanges(*computeShader, *copy, *lastRenderTexture, rect, frameChanges_, tally_)) {
        ++rectPasses_;
        recordsKept_ = false;
        *feed_ = {copy.get(), from, compared_, rect, &frameChanges_, &tally_.crossed};
        playFrameChanges(w, h);
        return;
    }
    if (!recordsKept_) { // the records are behind: the whole comparison puts them right
        if (!rect.empty()) compareWholeMaskOnCopy(copy, area);
        return;
    }

    // What changed last frame and not since holds no change now; the new rectangle is read back whole.
    const bool listed = changesListed_;
    if (listed) { // only the elements the last scan found changed hold a change
        for (std::size_t i : changed_)
            results[i].change = 0.0f;
    } else {
        const auto clear = [](PixelChange* row, int x0, int x1) {
            for (int x = x0; x < x1; ++x)
                row[x].change = 0.0f;
        };
        for (int y = previous_.y0; y < previous_.y1; ++y) {
            PixelChange* row = results.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            if (rect.empty() || y < rect.y0 || y >= rect.y1) {
                clear(row, previous_.x0, previous_.x1);
            } else { // either side of the new rectangle
                clear(row, previous_.x0, std::min(previous_.x1, rect.x0));
                clear(row, std::max(previous_.x0, rect.x1), previous_.x1);
            }
        }
    }
    changed_.clear();
    previous_ = rect;
    changesListed_ = rect.empty(); // every element holds no change
    if (rect.empty()) return;
    dispatchOver(copy, rect);
    ++rectPasses_;
    const std::size_t first =
        static_cast<std::size_t>(rect.y0) * static_cast<std::size_t>(w) + static_cast<std::size_t>(rect.x0);
    resultsBFF->getRows(&results[first], first * sizeof(PixelChange),
                        static_cast<std::size_t>(rect.width()) * sizeof(PixelChange),
                        static_cast<std::size_t>(w) * sizeof(PixelChange),
                        static_cast<std::size_t>(rect.height()));
    lv::gpu::Graphics::copyRect(*copy, *lastRenderTexture, rect);
    playChangesIn(rect, static_cast<float>(w), static_cast<float>(h));
}

void GrassPatchActivator::compareWholeMaskOnCopy(const std::shared_ptr<lv::gpu::RenderTexture>& copy,
                                                 lv::gpu::PixelRect area) {
    comparedWith_ = computeShader.get();
    dispatchOver(copy, area);
    ++wholePasses_;
    resultsBFF->getData(results);
    lv::gpu::Graphics::copyTexture(*copy, *lastRenderTexture);
    wholeInResults_ = true;
    recordsKept_ = true;
    changesListed_ = false;
    previous_ = area;
    playChangesIn(area, static_cast<float>(copy->width()), static_cast<float>(copy->height()));
}

// The clippings of the changes the CPU scan found, as playChangesIn plays those of the records: a
// change over the threshold in the kernel's floats (the scan's cuts), the grass colour of the nearest
// grass texel. Each cut takes the next pool entry and the last 40 place them all, so the cuts before
// those only move the index on.
void GrassPatchActivator::playFrameChanges(int width, int height) {
    constexpr float ByteStep = 1.0f / 255.0f;
    const std::uint8_t* grass = grassTexture->cpuTexels();
    const int txtW = grassTexture->width(), txtH = grassTexture->height();
    const lv::Vec3 from = uv00->position(), to = uv11->position();
    const float y = transform().position().y + ClippingHeight;
    const float fw = static_cast<float>(width), fh = static_cast<float>(height);
    if (grassOf_.width != width || grassOf_.height != height || grassOf_.txtW != txtW ||
        grassOf_.txtH != txtH) { // the grass texel of each mask column and row, for these sizes
        grassOf_ = {width, height, txtW, txtH, {}, {}};
        grassOf_.column.resize(static_cast<std::size_t>(width));
        grassOf_.row.resize(static_cast<std::size_t>(height));
        for (int x = 0; x < width; ++x)
            grassOf_.column[static_cast<std::size_t>(x)] = static_cast<std::size_t>(x * txtW / width);
        for (int r = 0; r < height; ++r)
            grassOf_.row[static_cast<std::size_t>(r)] =
                static_cast<std::size_t>(r * txtH / height) * static_cast<std::size_t>(txtW);
    }
    const std::uint32_t uw = static_cast<std::uint32_t>(width);
    const bool twos = (uw & (uw - 1)) == 0; // a power of two: rows by a shift
    const int shift = std::countr_zero(uw);
    const std::int64_t first = std::max<std::int64_t>(0, tally_.cuts - PoolSize);
    particleIndex = static_cast<int>((particleIndex + first) % PoolSize);
    for (std::int64_t n = first; n < tally_.cuts; ++n) {
        const ChangedPixel& c = tally_.last[static_cast<std::size_t>(n % kernels::ScanTally::Kept)];
        const std::uint32_t row = twos ? c.index >> shift : c.index / uw;
        const int py = static_cast<int>(row);
        const int px = static_cast<int>(c.index - row * uw);
        const std::uint8_t* colour =
            grass +
            (grassOf_.row[static_cast<std::size_t>(py)] + grassOf_.column[static_cast<std::size_t>(px)]) * 4;
        DoParticle({static_cast<float>(px) / fw * (to.x - from.x) + from.x, y,
                    static_cast<float>(py) / fh * (to.z - from.z) + from.z},
                   {static_cast<float>(colour[0]) * ByteStep, static_cast<float>(colour[1]) * ByteStep,
                    static_cast<float>(colour[2]) * ByteStep, 1});
    }
    playClippings();
}

void GrassPatchActivator::dispatchOver(const std::shared_ptr<lv::gpu::RenderTexture>& input,
                                       lv::gpu::PixelRect rect) {
    using Access = lv::gpu::ComputeShader::Access;
    computeShader->setBuffer(0, "results", *resultsBFF);
    computeShader->setFloat(0, "width", static_cast<float>(input->width()));
    computeShader->setFloat(0, "txtW", static_cast<float>(grassTexture->width()));
    computeShader->setFloat(0, "txtH", static_cast<float>(grassTexture->height()));
    computeShader->setFloat(0, "originX", static_cast<float>(rect.x0));
    computeShader->setFloat(0, "originY", static_cast<float>(rect.y0));
    computeShader->setTexture(0, "GrassTXT", grassTexture, Access::ReadOnly);
    computeShader->setTexture(0, "InputTXT", input, Access::ReadOnly);
    computeShader->setTexture(0, "LastInputTXT", lastRenderTexture, Access::ReadOnly);
    computeShader->dispatch(0, rect.width() / 8, rect.height() / 8, 1);
    computeShader->setTexture(0, "InputTXT", nullptr);
    computeShader->setTexture(0, "LastInputTXT", nullptr);
}

// Plays a clipping at every element of rect, in index order, whose change is over the threshold.
// Mask columns run along world x, rows along world z.
void GrassPatchActivator::playChangesIn(lv::gpu::PixelRect rect, float width, float height) {
    const std::size_t w = static_cast<std::size_t>(width);
    frameChanges_.clear();
    for (int row = rect.y0; row < rect.y1; ++row) {
        const PixelChange* e = results.data() + static_cast<std::size_t>(row) * w;
        for (int column = rect.x0; column < rect.x1; ++column) {
            if (e[column].change != 0.0f)
                frameChanges_.push_back({static_cast<std::uint32_t>(static_cast<std::size_t>(row) * w +
                                                                    static_cast<std::size_t>(column)),
                                         static_cast<std::int32_t>(std::lround(e[column].change * 255.0f))});
            playChange(e[column], width, height);
        }
    }
    playClippings();
}

void GrassPatchActivator::playChange(const PixelChange& e, float width, float height) {
    if (!(std::fabs(static_cast<double>(e.change)) > ChangeThreshold)) return;
    const lv::Vec3 from = uv00->position(), to = uv11->position();
    const float y = transform().position().y + ClippingHeight;
    DoParticle({e.x / width * (to.x - from.x) + from.x, y, e.y / height * (to.z - from.z) + from.z},
               {e.r, e.g, e.b, 1});
}

// Takes the next pool entry and gives it the colour and the place; it is moved there and plays once
// the frame's changes are done (see playClippings).
void GrassPatchActivator::DoParticle(lv::Vec3 position, lv::Vec4 colour) {
    const std::size_t index = static_cast<std::size_t>(particleIndex);
    particleIndex = (particleIndex + 1) % PoolSize;
    particlePool[index]->startColor = colour;
    placed_[index] = position;
    played_[index] = true;
}

// A system emits its burst where it stands when it plays, so each entry taken this frame plays once,
// where its last change put it: at most 40 clippings, at the frame's last 40 changed pixels, pointing up.
// The pool's entries are children of the patch: the patch's inverse is worked out once for them all,
// as setPositionAndRotation works it out for each, and again only when the patch's pose changes; an
// entry already turned that way keeps its rotation.
void GrassPatchActivator::playClippings() {
    static const lv::Quat up = lv::math::lookRotation(lv::math::Up);
    bool any = false;
    for (std::size_t i = 0; i < played_.size() && !any; ++i)
        any = played_[i];
    if (!any) return;
    lv::Transform& self = transform();
    const lv::Mat4& world = self.localToWorld();
    const lv::Quat rotation = self.rotation();
    if (!poseKnown_ || std::memcmp(&world, &poseWorld_, sizeof world) != 0 ||
        std::memcmp(&rotation, &poseRotation_, sizeof rotation) != 0) {
        poseKnown_ = true;
        poseWorld_ = world;
        poseRotation_ = rotation;
        toLocal_ = self.worldToLocal();
        localUp_ = glm::inverse(rotation) * up;
        localUpSet_ = glm::normalize(localUp_);
    }
    for (std::size_t i = 0; i < played_.size(); ++i) {
        if (!played_[i]) continue;
        played_[i] = false;
        lv::ParticleSystem& system = *particlePool[i];
        lv::Transform& t = system.transform();
        if (t.parent() == &self) {
            t.setLocalPosition(lv::Vec3(toLocal_ * lv::Vec4(placed_[i], 1)));
            const lv::Quat& turned = t.localRotation();
            if (std::memcmp(&turned, &localUpSet_, sizeof turned) != 0) t.setLocalRotation(localUp_);
        } else {
            t.setPositionAndRotation(placed_[i], up);
        }
        system.gameObject().setActive(true);
        system.stop();
        system.play();
    }
}

void GrassPatchActivator::onContactStart(lv::GameObject& other) {
    // A failed hand-over (a canvas missing) is one error line and changes nothing more.
    lv::guard("GrassPatchActivator.onContactStart", [&] {
        PositionPainter* painter = other.getComponent<PositionPainter>();
        if (!painter) return;
        _hasBeeIn = true;
        lv::PaintCanvas& remove = *_removeCanvas;
        lv::PaintCanvas& bend = *_windCanvas;
        painter->_removeCanvas = remove;
        painter->_bendCanvas = bend;
        painter->_isPainting = true;
    });
}

void GrassPatchActivator::onContactStop(lv::GameObject& other) {
    PositionPainter* painter = other.getComponent<PositionPainter>();
    if (!painter) return;
    _hasBeeIn = false;
    _hasCopy = false;
    painter->_isPainting = false;
}

void GrassPatchActivator::onDestroy() {
    feed_.reset();
    if (resultsBFF) resultsBFF->release();
    lastRenderTexture.reset();
    mask_.reset();
    copies_.clear();
}

} // namespace game
