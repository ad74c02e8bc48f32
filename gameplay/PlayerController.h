// The vehicle: moves and turns by the joystick through its character controller, with gravity.
#pragma once

#include "gameplay/Joystick.h"
#include "platform/audio/audio_source.h"
#include "platform/core/core.h"
#include "platform/math/math.h"
#include "platform/physics/character_controller.h"
#include "platform/ui/ui.h"

namespace game {

// Moves and turns the vehicle by the joystick through its character controller, with gravity.
class PlayerController : public lv::Behaviour<PlayerController> {
public:
    static constexpr float IdlePitch = 0.85f; // the engine sound at a light push of the stick
    static constexpr float FullPitch = 1.25f; // and at a full one

    lv::Ref<Joystick> joystick;
    lv::Ref<lv::CharacterController> controller;
    float speed = 5;
    float gravity = 20;
    static inline lv::Ref<PlayerController> Instance;

private:
    lv::Vec3 moveDirection{0, 0, 0};
    lv::Vec2 lastDirection{0, 0}; // the stick's last report, kept once the stick is removed

public:
    bool rotate = false;
    lv::Ref<lv::AudioSource> carAudio;

    void update() override;
    void spee();
    void playerdr();
};

} // namespace game
