#include "platform/fx/fx.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/core/events.h"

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
    const float cosMax = std::cos(std::clamp(spreadAngle, 0.0f, 180.0f) * math::Deg2Rad);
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

    // Age and move what lives; the dead leave in order.
    for (Particle& p : run_.particles) {
        p.age += dt;
        p.velocity.y -= gravity * dt;
        p.position += p.velocity * dt;
    }
    std::erase_if(run_.particles, [](const Particle& p) { return p.age + kTimeEpsilon >= p.lifetime; });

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

// ---------------------------------------------------------------- audio cues

namespace Audio {
namespace {
struct AudioState {
    bool listening = false;
    std::vector<Cue> cues;
};
AudioState& audioState() {
    static AudioState s;
    return s;
}
void queue(Cue cue) {
    AudioState& s = audioState();
    if (s.listening) s.cues.push_back(std::move(cue));
}
} // namespace

std::vector<Cue> takeCues() {
    return std::exchange(audioState().cues, {});
}
void setListening(bool listening) {
    AudioState& s = audioState();
    s.listening = listening;
    if (!listening) s.cues.clear();
}
bool listening() {
    return audioState().listening;
}
} // namespace Audio

// ---------------------------------------------------------------- audio sources

double AudioSource::now() const {
    return engine().clock().unscaledTime;
}

void AudioSource::awake() {
    if (playOnAwake) play();
}

void AudioSource::onDisable() {
    if (isPlaying()) stop();
}

void AudioSource::announce(const std::string& clipName) {
    const std::int64_t frame = engine().clock().frameCount;
    if (run_.soundFrame == frame && run_.soundClip == clipName) return;
    run_.soundFrame = frame;
    run_.soundClip = clipName;
    Events::emit("sound", {{"name", clipName}, {"source", gameObject().name}});
}

void AudioSource::play() {
    run_.playing = true;
    run_.startedAt = now();
    ++run_.playCount;
    announce(clip.name);
    Audio::queue({Audio::Cue::Kind::Play, clip.name, volume, loop, this, run_.pitch});
}

void AudioSource::playOneShot(const AudioClip& oneShot, float volumeScale) {
    ++run_.playCount;
    run_.oneShotUntil = std::max(run_.oneShotUntil, now() + std::max(0.0f, oneShot.length));
    announce(oneShot.name);
    Audio::queue({Audio::Cue::Kind::OneShot, oneShot.name, volume * volumeScale, false, this});
}

void AudioSource::setPitch(float newPitch) {
    newPitch = std::isfinite(newPitch) ? std::clamp(newPitch, 0.25f, 4.0f) : 1.0f;
    if (std::abs(newPitch - run_.pitch) < 0.005f) return;
    run_.pitch = newPitch;
    if (run_.playing) Audio::queue({Audio::Cue::Kind::Set, clip.name, volume, loop, this, run_.pitch});
}

void AudioSource::setVolume(float newVolume) {
    newVolume = std::isfinite(newVolume) ? std::clamp(newVolume, 0.0f, 1.0f) : 0.0f;
    if (std::abs(newVolume - volume) < 0.005f) return;
    volume = newVolume;
    if (run_.playing) Audio::queue({Audio::Cue::Kind::Set, clip.name, volume, loop, this, run_.pitch});
}

void AudioSource::stop() {
    run_.playing = false;
    run_.oneShotUntil = -1;
    Audio::queue({Audio::Cue::Kind::Stop, clip.name, volume, loop, this});
}

bool AudioSource::isPlaying() const {
    const double t = now() + kTimeEpsilon;
    if (t < run_.oneShotUntil) return true;
    if (!run_.playing) return false;
    return loop || t < run_.startedAt + clip.length;
}

} // namespace lv
