// Temporary render textures: copies made for one frame are given back and reused by the next frame's,
// so a per-frame copy costs no allocation once the pool holds one of its description. A pool belongs
// to its user and frees the storage of everything it holds when it goes.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/render/gpu/gpu.h"

namespace lv::gpu {

bool sameDescription(const RenderTextureDesc& a, const RenderTextureDesc& b);

class RenderTexturePool {
public:
    RenderTexturePool() = default;
    // A copy starts empty: the textures stay with the pool that made them.
    RenderTexturePool(const RenderTexturePool&) {}
    RenderTexturePool& operator=(const RenderTexturePool&) = delete;
    ~RenderTexturePool();

    // A created render texture of desc, lent until release(): a free one of the same description,
    // else a new one (free ones of other descriptions are freed first). Its texels are whatever it
    // held last; the caller overwrites them.
    std::shared_ptr<RenderTexture> acquire(const RenderTextureDesc& desc);
    // Gives a lent texture back; a texture the pool did not make has its storage freed. Null is ignored.
    void release(const std::shared_ptr<RenderTexture>& texture);
    // Frees every texture the pool holds, lent or not.
    void clear();

    std::size_t size() const { return entries_.size(); } // textures held, lent or free
    std::size_t lent() const;

private:
    struct Entry {
        std::shared_ptr<RenderTexture> texture;
        bool lent = false;
    };
    std::vector<Entry> entries_;
};

} // namespace lv::gpu
