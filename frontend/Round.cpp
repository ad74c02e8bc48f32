#include "frontend/Round.h"

void Round::update() {
    transform().rotate(lv::math::Forward, speed * lv::Time::deltaTime(), lv::Space::Self);
}
