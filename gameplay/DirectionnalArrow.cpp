#include "gameplay/DirectionnalArrow.h"

void DirectionnalArrow::update() {
    transform().lookAt(target->position(), lv::math::Up);
}
