#include "platform/fx/fx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lv {

namespace {
constexpr double kTimeEpsilon = 1e-6;

// A particle of this lifetime is past it at age a when a + kTimeEpsilon >= lifetime in doubles; that
// holds from one float age on, the one returned (NaN for a NaN lifetime: never).
float endAgeOf(float lifetime) {
    const auto past = [lifetime](float a) {
        return static_cast<double>(a) + kTimeEpsilon >= static_cast<double>(lifetime);
    };
    if (std::isnan(lifetime)) return lifetime;
    float a = static_cast<float>(static_cast<double>(lifetime) - kTimeEpsilon); // within an ulp or two
    while (!past(a))
        a = std::nextafter(a, INFINITY);
    while (a != -INFINITY && past(std::nextafter(a, -INFINITY)))
        a = std::nextafter(a, -INFINITY);
    return a;
}

#if defined(__GNUC__)
typedef float Floats __attribute__((vector_size(16)));
typedef int Ints __attribute__((vector_size(16)));
Floats load(const float* p) {
    Floats v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void store(float* p, Floats v) {
    std::memcpy(p, &v, sizeof v);
}
#endif
} // namespace

void ParticleSystem::Store::push(const Particle& p, float endAge) {
    // Full with gone ones at the front: they make the room, so the lists grow only with the living.
    if (head > 0 && age.size() == age.capacity()) dropGone();
    px.push_back(p.position.x);
    py.push_back(p.position.y);
    pz.push_back(p.position.z);
    vx.push_back(p.velocity.x);
    vy.push_back(p.velocity.y);
    vz.push_back(p.velocity.z);
    age.push_back(p.age);
    end.push_back(endAge);
    color.push_back(p.color);
    size.push_back(p.size);
    lifetime.push_back(p.lifetime);
}

// The gone ones at the front are dropped only once they are many, so that most removals move nothing.
void ParticleSystem::Store::eraseFront(std::size_t n) {
    head += n;
    if (head == age.size()) {
        clear();
        return;
    }
    if (head < 32 || head * 2 < age.size()) return;
    dropGone();
}

void ParticleSystem::Store::dropGone() {
    each([this](auto& v) { v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(head)); });
    head = 0;
}

void ParticleSystem::Store::keep(const std::vector<std::uint8_t>& dead) {
    each([this, &dead](auto& v) {
        std::size_t kept = 0;
        for (std::size_t i = head; i < v.size(); ++i)
            if (!dead[i - head]) v[kept++] = v[i];
        v.resize(kept);
    });
    head = 0;
}

void ParticleSystem::Store::clear() {
    each([](auto& v) { v.clear(); });
    head = 0;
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
    run_.store.clear();
}

void ParticleSystem::emit(int count) {
    if (count <= 0) return;
    const int room = std::max(0, maxParticles - static_cast<int>(run_.store.count()));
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
    if (!(run_.lifetimeOf == lifetime)) {
        run_.lifetimeOf = lifetime;
        run_.endAge = endAgeOf(lifetime);
    }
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
        run_.store.push(p, run_.endAge);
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

    // Age and move what lives, then the dead leave in order: the oldest first, as a rule.
    Store& all = run_.store;
    const float fall = gravity * dt;
    const std::size_t n = all.count();
    const std::size_t h = all.head;
    float *px = all.px.data() + h, *py = all.py.data() + h, *pz = all.pz.data() + h;
    float *vx = all.vx.data() + h, *vy = all.vy.data() + h, *vz = all.vz.data() + h;
    float* age = all.age.data() + h;
    const float* end = all.end.data() + h;
    std::size_t i = 0, dead = 0;
#if defined(__GNUC__)
    {
        const Floats step = {dt, dt, dt, dt}, drop = {fall, fall, fall, fall};
        Ints past = {0, 0, 0, 0};
        for (; i + 4 <= n; i += 4) {
            const Floats a = load(age + i) + step;
            const Floats v = load(vy + i) - drop;
            store(age + i, a);
            store(vy + i, v);
            store(px + i, load(px + i) + load(vx + i) * step);
            store(py + i, load(py + i) + v * step);
            store(pz + i, load(pz + i) + load(vz + i) * step);
            past -= a >= load(end + i);
        }
        dead = static_cast<std::size_t>(past[0] + past[1] + past[2] + past[3]);
    }
#endif
    for (; i < n; ++i) {
        age[i] += dt;
        vy[i] -= fall;
        px[i] += vx[i] * dt;
        py[i] += vy[i] * dt;
        pz[i] += vz[i] * dt;
        dead += age[i] >= end[i];
    }
    if (dead > 0) {
        std::size_t oldest = 0; // past their lifetime, from the first
        while (oldest < n && age[oldest] >= end[oldest])
            ++oldest;
        if (oldest == dead) {
            all.eraseFront(dead);
        } else { // lifetimes changed along the way
            run_.dead.resize(n);
            for (std::size_t k = 0; k < n; ++k)
                run_.dead[k] = age[k] >= end[k];
            all.keep(run_.dead);
        }
    }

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
