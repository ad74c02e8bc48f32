#include "platform/fx/fx.h"

#include <algorithm>
#include <cmath>

namespace lv {

namespace {
constexpr double kTimeEpsilon = 1e-6;
}

// ---------------------------------------------------------------- particle systems

void ParticleSystem::awake() {
    if (playOnAwake) play();
}

void ParticleSystem::play() {
    run_.playing = true;
    ++run_.playCount;
    run_.elapsed = 0;
    run_.emitCarry = 0;
    emit(burstCount);
}

void ParticleSystem::stop() {
    run_.playing = false;
    run_.emitCarry = 0;
}

void ParticleSystem::clear() {
    run_.particles.clear();
}

void ParticleSystem::emit(int count) {
    if (count <= 0) return;
    const int room = std::max(0, maxParticles - static_cast<int>(run_.particles.size()));
    count = std::min(count, room);
    if (count == 0) return;

    const Transform& t = transform();
    const Vec3 origin = t.position();
    const Quat rotation = t.rotation();
    if (!(run_.spreadOf == spreadAngle)) { // the cone's cosine, worked out again when the angle changes
        run_.spreadOf = spreadAngle;
        run_.cosMax = std::cos(std::clamp(spreadAngle, 0.0f, 180.0f) * math::Deg2Rad);
    }
    const float cosMax = run_.cosMax;
    RandomGenerator& random = engine().random();
    for (int i = 0; i < count; ++i) {
        // A direction uniform over the spherical cap within spreadAngle of the axis.
        const float cosTheta = random.range(cosMax, 1.0f);
        const float sinTheta = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
        const float phi = random.range(0.0f, 2.0f * math::Pi);
        const float a = sinTheta * std::cos(phi);
        const float b = sinTheta * std::sin(phi);
        const Vec3 local = emitAxis == EmitAxis::Up ? Vec3(a, cosTheta, b) : Vec3(a, b, cosTheta);
        Particle p;
        p.position = origin;
        p.velocity = rotation * local * startSpeed;
        p.color = startColor;
        p.size = startSize;
        p.age = 0;
        p.lifetime = lifetime;
        run_.particles.push_back(p);
    }
}

void ParticleSystem::onEnable() {
    EnabledList<ParticleSystem>::add(*this);
}

void ParticleSystem::onDisable() {
    EnabledList<ParticleSystem>::remove(*this);
}

void ParticleSystem::update() {
    const float dt = static_cast<float>(engine().clock().deltaTime);

    // Age and move what lives; the dead leave in order, in the same pass.
    std::vector<Particle>& all = run_.particles;
    const float fall = gravity * dt;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        Particle& p = all[i];
        p.age += dt;
        p.velocity.y -= fall;
        p.position += p.velocity * dt;
        if (p.age + kTimeEpsilon >= p.lifetime) continue;
        if (kept != i) all[kept] = p;
        ++kept;
    }
    all.resize(kept);

    if (!run_.playing) return;
    if (duration <= 0) { // a burst only; a loop of no length just stays playing
        if (!loop) run_.playing = false;
        return;
    }
    // Emission over this frame's share of the cycle, one cycle at a time.
    float remaining = dt;
    for (int cycles = 0; run_.playing && remaining > 0 && cycles < 1000; ++cycles) {
        const float step = std::min(remaining, duration - run_.elapsed);
        if (emissionRate > 0 && step > 0) {
            run_.emitCarry += emissionRate * step;
            const int whole = static_cast<int>(std::floor(run_.emitCarry + 1e-4f));
            if (whole > 0) {
                run_.emitCarry -= static_cast<float>(whole);
                emit(whole);
            }
        }
        run_.elapsed += std::max(step, 0.0f);
        remaining -= std::max(step, 0.0f);
        if (run_.elapsed + static_cast<float>(kTimeEpsilon) >= duration) {
            if (loop) {
                run_.elapsed = 0; // a new cycle: its burst again
                emit(burstCount);
            } else {
                run_.playing = false;
            }
        }
    }
}

} // namespace lv
