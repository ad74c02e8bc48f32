/*
 * Aims again every frame, so the arrow follows a moving target.
 */
#include "gameplay/DirectionnalArrow.h"

namespace game {

void DirectionnalArrow::update() {
    transform().lookAt(target->position(), lv::math::Up);
}

} // namespace game
