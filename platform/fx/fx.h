// Particle systems and audio sources. Both are observable (play counts, live particles, a queue of
// sounds started) so tests can check them; headless nothing is heard or drawn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/math/math.h"

namespace lv {

class Material;

// A burst of small billboards. play() restarts it; it emits for `duration` (forever when looping) and
// its particles live `lifetime` seconds each, moving with their start speed under gravity.
class ParticleSystem : public Behaviour<ParticleSystem> {
public:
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
    bool playOnAwake = false;
    int maxParticles = 256;
    std::shared_ptr<Material> rendererMaterial; // the material of the system's renderer

    void play();
    void stop(); // stops emitting; live particles finish their lives
    void clear();
    bool isPlaying() const { return playing_; }
    bool isAlive() const { return playing_ || !particles_.empty(); }
    int playCount() const { return playCount_; }
    const std::vector<Particle>& particles() const { return particles_; }

    void awake() override;
    void update() override;

private:
    void emit(int count);
    bool playing_ = false;
    int playCount_ = 0;
    float elapsed_ = 0;
    float emitCarry_ = 0;
    std::vector<Particle> particles_;
};

// A named sound. The mixer makes the samples from the name; length is what isPlaying goes by.
struct AudioClip {
    std::string name;
    float length = 0.5f; // seconds
};

// Plays a clip. isPlaying is true from play() until the clip's length has passed (for ever when
// looping) or stop().
class AudioSource : public Behaviour<AudioSource> {
public:
    AudioClip clip;
    bool loop = false;
    float volume = 1;
    bool playOnAwake = false;

    void play(); // from the start
    void playOneShot(const AudioClip& clip, float volumeScale = 1);
    void stop();
    bool isPlaying() const;
    int playCount() const { return playCount_; } // play() and playOneShot() calls

    void awake() override;

private:
    bool playing_ = false;
    double startedAt_ = 0; // unscaled time of the last play()
    int playCount_ = 0;
};

// What the mixer hears: sounds started and stopped since it last looked.
namespace Audio {
struct Cue {
    enum class Kind { Play, OneShot, Stop } kind;
    std::string clip;
    float volume;
    bool loop;
    const void* source; // identity of the source, for stops and loops
};
// Takes every cue queued since the last call. Queued only while a listener is set.
std::vector<Cue> takeCues();
void setListening(bool listening);
bool listening();
} // namespace Audio

} // namespace lv
