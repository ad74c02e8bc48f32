/*
 * Lends render textures and takes them back for reuse, matching on the whole description. Returned
 * storage stays allocated until a request finds no match or the pool is cleared.
 */
#include "platform/render/gpu/pool.h"

#include <algorithm>

namespace lv::gpu {

bool sameDescription(const RenderTextureDesc& a, const RenderTextureDesc& b) {
    return a.width == b.width && a.height == b.height && a.depthBits == b.depthBits && a.format == b.format &&
           a.linear == b.linear && a.linearFiltering == b.linearFiltering &&
           a.enableRandomWrite == b.enableRandomWrite;
}

RenderTexturePool::~RenderTexturePool() {
    clear();
}

std::shared_ptr<RenderTexture> RenderTexturePool::acquire(const RenderTextureDesc& desc) {
    for (Entry& e : entries_) {
        if (e.lent || !sameDescription(e.texture->descriptor(), desc)) continue;
        // A reused texture that kept its storage still holds the texels of its last loan; only new
        // storage reads as zeros.
        e.lent = true;
        if (!e.texture->isCreated()) e.texture->create();
        return e.texture;
    }
    // A miss drops every idle texture: with a 256 x 256 one idle, asking for 512 x 512 frees it.
    std::erase_if(entries_, [](Entry& e) {
        if (e.lent) return false;
        e.texture->release();
        return true;
    });
    auto texture = std::make_shared<RenderTexture>("TempBuffer", desc);
    texture->create();
    entries_.push_back({texture, true});
    return texture;
}

void RenderTexturePool::release(const std::shared_ptr<RenderTexture>& texture) {
    if (!texture) return;
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.texture == texture; });
    if (it == entries_.end()) {
        // Not in the list, as after clear(): the storage is freed, not kept.
        texture->release();
        return;
    }
    it->lent = false;
}

void RenderTexturePool::clear() {
    // Lent textures lose their storage too.
    for (Entry& e : entries_)
        e.texture->release();
    entries_.clear();
}

std::size_t RenderTexturePool::lent() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.lent; }));
}

} // namespace lv::gpu
