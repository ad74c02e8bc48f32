/*
 * Hides click once, then shows it from the first update without a new press.
 */
#include "frontend/touch.h"

namespace game {

void touch::start() {
    click->setActive(false);
}

void touch::update() {
    if (!lv::Input::pointerWentDown()) click->setActive(true);
}

} // namespace game
