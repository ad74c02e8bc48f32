#include "frontend/touch.h"

void touch::start() {
    click->setActive(false);
}

void touch::update() {
    if (!lv::Input::pointerWentDown()) click->setActive(true);
}
