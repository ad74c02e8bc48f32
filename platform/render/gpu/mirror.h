// A render texture kept equal to another by copying only what changed in it since the last update
// (RenderTexture::changedSince), or all of it when that is not known. Everyone who asks for a mirror of
// the same source shares one, so several readers of a texture pay for one copy.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/render/gpu/gpu.h"

namespace lv::gpu {

class Mirror {
public:
    // The mirror of source (made on the first ask; it lives while anyone holds it).
    static std::shared_ptr<Mirror> of(const std::shared_ptr<RenderTexture>& source);

    explicit Mirror(std::shared_ptr<RenderTexture> source);
    Mirror(const Mirror&) = delete;
    Mirror& operator=(const Mirror&) = delete;

    // Brings the copy up to date and returns it. Its own changedSince tells a reader what moved.
    const std::shared_ptr<RenderTexture>& update();
    const std::shared_ptr<RenderTexture>& copy() const { return copy_; }
    const std::shared_ptr<RenderTexture>& source() const { return source_; }

private:
    std::shared_ptr<RenderTexture> source_, copy_;
    std::uint64_t seen_ = 0; // the source's version the copy holds
    bool filled_ = false;
};

} // namespace lv::gpu
