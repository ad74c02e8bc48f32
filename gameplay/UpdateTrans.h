// The docking zone: pulls the vehicle into a pose with player control off for 1 s.
#pragma once

#include "platform/core/core.h"

namespace game {

class UpdateTrans : public lv::Behaviour<UpdateTrans> {
public:
    static constexpr float DockingTime = 1.0f;
    static constexpr float RotationPull = 0.3f;

    static inline lv::Ref<UpdateTrans> instance;
    lv::Ref<lv::Transform> pos;
    lv::Ref<lv::GameObject> Truck;
    bool anim = false;
    float smooth = 2;

    void awake() override;
    void update() override;
    void onContactStart(lv::GameObject& other) override;
    void movefront();
    void reback();
};

} // namespace game
