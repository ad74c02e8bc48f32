#include "frontend/PowerUp.h"

namespace game {

void PowerUp::onContactStart(lv::GameObject& other) {
    if (!other.compareTag(CollectorTag)) return;
    if (engine().destroyPending(gameObject())) return; // already picked up in this frame
    lv::instantiate(*pickupEffect, transform().position(), transform().rotation());
    lv::destroy(gameObject());
}

} // namespace game
