#include "gameplay/Grass.h"

#include "platform/render/render.h"

namespace game {

void Grass::start() {
    MaxAngleDeflection = static_cast<float>(lv::Random::range(3, 5));
    SpeedOfPendulum = lv::Random::range(0.5f, 3.0f);
    SpeedOfPendulum1 = lv::Random::range(0.5f, 5.0f);
    // Each frame: euler(a, t * SpeedOfPendulum1, a), a = MaxAngleDeflection * sin(t * SpeedOfPendulum).
    if (lv::Renderer* r = getComponent<lv::Renderer>())
        r->sway = {MaxAngleDeflection, SpeedOfPendulum, SpeedOfPendulum1};
}

} // namespace game
