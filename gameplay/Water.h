// Scrolls the water texture along u with game time.
#pragma once

#include <memory>

#include "platform/core/core.h"
#include "platform/render/render.h"

namespace game {

class Water : public lv::Behaviour<Water> {
private:
    std::shared_ptr<lv::Material> waterMaterial; // the renderer's own copy, taken at start

public:
    float scrollSpeed = 0.5f;

    void start() override;
    void update() override;
};

} // namespace game
