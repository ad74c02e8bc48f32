// Particle systems and audio sources. Both are observable (play counts, live particles, a queue of
// sounds started) so tests can check them; headless nothing is heard or drawn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/core/registry.h"
#include "platform/math/math.h"

namespace lv {

class Material;

namespace detail {
// Play state that a copy of its component does not take: a copy made from a template starts idle.
template <class T> struct FreshOnCopy : T {
    FreshOnCopy() = default;
    FreshOnCopy(const FreshOnCopy&) : T() {}
    FreshOnCopy& operator=(const FreshOnCopy&) { return *this; }
};
} // namespace detail

// A burst of small billboards. play() restarts it; it emits for `duration` (forever when looping) and
// its particles live `lifetime` seconds each, moving with their start speed under gravity.
//
// - play(): counts a play, emits burstCount particles at once and starts emitting emissionRate
//   particles per second for duration seconds of scaled time; a looping system emits its burst again
//   at the start of every cycle. Particles of an earlier play keep living.
// - Particles are in world space: born at the object's world position at their emission, moving in a
//   random direction within spreadAngle of the object's up (or forward, see emitAxis) at startSpeed.
// - update() (each frame, scaled time) emits, ages and moves them, and removes those past lifetime.
// - Random spread comes from the engine's seeded generator, so runs repeat.
// - A copy (instantiate) takes the settings and starts idle: no particles, no plays counted.
class ParticleSystem : public Behaviour<ParticleSystem> {
public:
    enum class EmitAxis { Up, Forward }; // the cone's axis: the object's up or forward
    struct Particle {
        Vec3 position; // world space
        Vec3 velocity;
        Vec4 color;
        float size;
        float age;
        float lifetime;
    };

    // Settings.
    Vec4 startColor{1, 1, 1, 1};
    float startSize = 0.05f;
    float startSpeed = 2.0f;
    float lifetime = 0.6f;
    float duration = 0.3f;
    bool loop = false;
    int burstCount = 12;       // particles emitted at play
    float emissionRate = 0;    // particles per second while emitting
    float gravity = 4.0f;      // downward acceleration
    float spreadAngle = 35.0f; // cone half-angle around the object's up, degrees
    EmitAxis emitAxis = EmitAxis::Up;
    bool playOnAwake = false;
    int maxParticles = 256;
    std::shared_ptr<Material> rendererMaterial; // the material of the system's renderer

    void play();
    void stop(); // stops emitting; live particles finish their lives
    void clear();
    bool isPlaying() const { return run_.playing; }
    bool isAlive() const { return run_.playing || !run_.particles.empty(); }
    int playCount() const { return run_.playCount; }
    const std::vector<Particle>& particles() const { return run_.particles; }

    void awake() override;
    void update() override;
    // The renderer draws the particles of the systems in EnabledList<ParticleSystem>.
    void onEnable() override;
    void onDisable() override;
    EnabledSlot enabledSlot;

private:
    void emit(int count);
    struct Run {
        bool playing = false;
        int playCount = 0;
        float elapsed = 0;   // seconds into the current cycle
        float emitCarry = 0; // fraction of a particle owed by the emission rate
        std::vector<Particle> particles;
    };
    detail::FreshOnCopy<Run> run_; // a copy starts idle, with no particles
};

// A named sound. The mixer makes the samples from the name; length is what isPlaying goes by.
struct AudioClip {
    std::string name;
    float length = 0.5f; // seconds
};

// Plays a clip. isPlaying is true from play() until the clip's length has passed (for ever when
// looping) or stop(), and while a one-shot clip lasts; times are unscaled engine time. Disabling the
// source (or destroying it) stops it. A copy takes the settings and starts silent.
//
// Every play and one-shot writes a "sound" event (name, source) from here, the game's side, so runs
// without a mixer see the same sounds; one per clip and source in a frame. setPitch and setVolume
// change the playing loop of the source (the mixer glides to them).
class AudioSource : public Behaviour<AudioSource> {
public:
    AudioClip clip;
    bool loop = false;
    float volume = 1;
    bool playOnAwake = false;

    void play(); // from the start
    void playOneShot(const AudioClip& clip, float volumeScale = 1);
    void stop();
    void setPitch(float pitch);   // 0.25..4, 1 as recorded
    void setVolume(float volume); // 0..1
    float pitch() const { return run_.pitch; }
    bool isPlaying() const;
    int playCount() const { return run_.playCount; } // play() and playOneShot() calls

    void awake() override;
    void onDisable() override;

private:
    double now() const;
    struct Run {
        bool playing = false;
        double startedAt = 0;     // unscaled time of the last play()
        double oneShotUntil = -1; // unscaled time the longest running one-shot ends
        int playCount = 0;
        float pitch = 1;
        std::int64_t soundFrame = -1; // the frame of the last "sound" event, and its clip
        std::string soundClip;
    };
    void announce(const std::string& clipName);
    detail::FreshOnCopy<Run> run_; // a copy starts silent
};

// What the mixer hears: sounds started and stopped since it last looked.
namespace Audio {
struct Cue {
    enum class Kind { Play, OneShot, Stop, Set } kind; // Set: the source's new volume and pitch
    std::string clip;
    float volume;
    bool loop;
    const void* source; // identity of the source, for stops and loops
    float pitch = 1;
};
// Takes every cue queued since the last call. Queued only while a listener is set; turning
// listening off drops what is queued.
std::vector<Cue> takeCues();
void setListening(bool listening);
bool listening();
} // namespace Audio

} // namespace lv
