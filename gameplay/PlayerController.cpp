#include "gameplay/PlayerController.h"

#include <algorithm>

namespace game {

namespace {

// The engine's vector equality with zero.
bool isZero(const lv::Vec3& v) {
    return glm::dot(v, v) < 1e-10f;
}

} // namespace

void PlayerController::update() {
    // Once the stick is gone, keep acting on the last direction it reported.
    if (const Joystick* stick = joystick.get()) lastDirection = stick->direction;
    const lv::Vec2 d = lastDirection;
    lv::CharacterController& body = *controller;

    if (body.isGrounded()) {
        moveDirection = lv::Vec3(d.x, 0, d.y);
        if (!isZero(moveDirection))
            transform().setRotation(lv::math::lookRotation(moveDirection, lv::math::Up));
        moveDirection *= speed;
        Instance = *this;
    }
    moveDirection.y -= gravity * lv::Time::deltaTime();
    body.move(moveDirection * lv::Time::deltaTime());

    if (isZero(lv::Vec3(d, 0))) {
        rotate = false;
        if (carAudio->isPlaying()) carAudio->stop();
    } else {
        rotate = true;
        if (!carAudio->isPlaying()) carAudio->play();
    }
    // The engine's note rises with the stick's push.
    carAudio->setPitch(IdlePitch + (FullPitch - IdlePitch) * std::min(1.0f, glm::length(d)));
}

void PlayerController::spee() {
    speed = 1.5f;
}

void PlayerController::playerdr() {
    if (!isZero(moveDirection)) transform().setRotation(lv::math::lookRotation(moveDirection, lv::math::Up));
    moveDirection *= speed;
}

} // namespace game
