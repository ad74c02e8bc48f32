// A grass item that sways and turns. The motion is drawn by the renderer of the same object from the
// values drawn at start, so the item costs nothing a frame.
#pragma once

#include "platform/core/core.h"

namespace game {

class Grass : public lv::Behaviour<Grass> {
private:
    float MaxAngleDeflection = 2;
    float SpeedOfPendulum = 1.5f;
    float SpeedOfPendulum1 = 1.5f;

public:
    void start() override;
    float maxAngleDeflection() const { return MaxAngleDeflection; }
    float speedOfPendulum() const { return SpeedOfPendulum; }
    float speedOfPendulum1() const { return SpeedOfPendulum1; }
};

} // namespace game
