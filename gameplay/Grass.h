// A grass item that sways and turns.
#pragma once

#include "platform/core/core.h"

class Grass : public lv::Behaviour<Grass> {
private:
    float MaxAngleDeflection = 2;
    float SpeedOfPendulum = 1.5f;
    float SpeedOfPendulum1 = 1.5f;

public:
    void start() override;
    void update() override;
    float maxAngleDeflection() const { return MaxAngleDeflection; }
    float speedOfPendulum() const { return SpeedOfPendulum; }
    float speedOfPendulum1() const { return SpeedOfPendulum1; }
};
