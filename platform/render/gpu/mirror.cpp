/*
 * Keeps a second texture equal to a source, copying only the changed rectangle where that is
 * known. Mirror::of hands out one shared mirror per source from a static list of weak references,
 * and update does the copying.
 */
#include "platform/render/gpu/mirror.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace lv::gpu {

namespace {

struct Known {
    // Compared, never dereferenced: a live mirror owns its source, so this address cannot be
    // reused while the entry is unexpired.
    const RenderTexture* source;
    std::weak_ptr<Mirror> mirror;
};

std::vector<Known>& known() {
    static std::vector<Known> k;
    return k;
}

RenderTextureDesc copyDescription(const RenderTexture& source) {
    RenderTextureDesc d = source.descriptor();
    d.enableRandomWrite = true; // kernels bind it as an image
    return d;
}

} // namespace

std::shared_ptr<Mirror> Mirror::of(const std::shared_ptr<RenderTexture>& source) {
    std::vector<Known>& k = known();
    std::erase_if(k, [](const Known& e) { return e.mirror.expired(); });
    for (const Known& e : k)
        if (e.source == source.get())
            if (std::shared_ptr<Mirror> m = e.mirror.lock(); m && m->source() == source) return m;
    auto m = std::make_shared<Mirror>(source);
    k.push_back({source.get(), m});
    return m;
}

Mirror::Mirror(std::shared_ptr<RenderTexture> source)
    : source_(std::move(source)),
      copy_(std::make_shared<RenderTexture>(source_->name() + " (copy)", copyDescription(*source_))) {}

const std::shared_ptr<RenderTexture>& Mirror::update() {
    const PixelRect changed = source_->changedSince(seen_);
    if (!filled_ || !copy_->isCreated() || changed == source_->bounds()) {
        copy_->create();
        Graphics::copyTexture(*source_, *copy_);
        filled_ = true;
    } else if (!changed.empty()) {
        Graphics::copyRect(*source_, *copy_, changed);
    }
    // Read after the copy, since using a source without storage creates it and raises its version.
    seen_ = source_->contentVersion;
    return copy_;
}

} // namespace lv::gpu
