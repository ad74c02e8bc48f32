#include "gameplay/Grass.h"

#include <cmath>

void Grass::start() {
    MaxAngleDeflection = static_cast<float>(lv::Random::range(3, 5));
    SpeedOfPendulum = lv::Random::range(0.5f, 3.0f);
    SpeedOfPendulum1 = lv::Random::range(0.5f, 5.0f);
}

void Grass::update() {
    const float t = lv::Time::time();
    const float a = MaxAngleDeflection * std::sin(t * SpeedOfPendulum);
    transform().setLocalRotation(lv::math::euler(a, t * SpeedOfPendulum1, a));
}
