// A box of grass on the mower: once told to sell, flies over the way point "MidPos" to the sell point.
#pragma once

#include "platform/core/core.h"

namespace game {

class GrassBox : public lv::Behaviour<GrassBox> {
public:
    static constexpr float ArrivalDistance = 0.1f;

private:
    bool sell = false;
    bool go = true;

public:
    float animSpeed = 10;

private:
    lv::Ref<lv::Transform> sellPointPos;
    lv::Ref<lv::Transform> midPos;

public:
    void start() override;
    void update() override;
    void Sell();
    bool selling() const { return sell; }

    friend class Cutter; // the sell run sets the flag directly
};

} // namespace game
