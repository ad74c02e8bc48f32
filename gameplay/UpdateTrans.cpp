/*
 * Docks the vehicle by means of one flag: contact sets anim and turns the PlayerController off,
 * update eases the truck toward pos while the flag is set, and the delayed reback undoes both.
 */
#include "gameplay/UpdateTrans.h"

#include "gameplay/PlayerController.h"

namespace game {

namespace {
lv::Ref<PlayerController> controllerOf(const lv::Ref<lv::GameObject>& truck) {
    return truck->getComponent<PlayerController>();
}
} // namespace

void UpdateTrans::awake() {
    // A later duplicate removes itself and leaves the first instance in place.
    if (instance && instance.get() != this) {
        lv::destroy(gameObject());
        return;
    }
    instance = this;
}

void UpdateTrans::update() {
    if (!anim) return;
    lv::Transform& truck = Truck->transform();
    truck.setRotation(lv::math::nlerp(truck.rotation(), pos->rotation(), RotationPull));
    // At 60 frames a second and a smooth of 2, each frame closes about 3% of the remaining gap.
    // The clamp stops a long frame from overshooting pos.
    const float t = lv::math::clamp01(lv::Time::deltaTime() * smooth);
    truck.setPosition(truck.position() + (pos->position() - truck.position()) * t);
}

void UpdateTrans::onContactStart(lv::GameObject& other) {
    if (!other.compareTag("Truck")) return;
    anim = true;
    movefront();
    invoke(&UpdateTrans::reback, DockingTime);
}

void UpdateTrans::movefront() {
    controllerOf(Truck)->setEnabled(false);
}

void UpdateTrans::reback() {
    anim = false;
    controllerOf(Truck)->setEnabled(true);
}

} // namespace game
