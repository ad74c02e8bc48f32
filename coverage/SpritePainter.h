// Logs the size of its sprite renderer's sprite texture when it starts: the width, then the height.
#pragma once

#include "platform/core/core.h"
#include "platform/render/render.h"

namespace game {

class SpritePainter : public lv::Behaviour<SpritePainter> {
public:
    lv::Ref<lv::SpriteRenderer> _sr;

    void start() override;
};

} // namespace game
