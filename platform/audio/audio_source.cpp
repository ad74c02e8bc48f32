/*
 * Keeps a source's playing state by the engine's unscaled clock, with no need of a sound device,
 * and reports sounds three ways: in the per-frame clip list, as a "sound" event, and as a cue for
 * the mixer. Cues are queued only while something listens, and takeCues empties the queue. Pitch
 * and volume changes reach the mixer as Set cues while a play is in force.
 */
#include "platform/audio/audio_source.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/core/events.h"

namespace lv {

namespace {
constexpr double kTimeEpsilon = 1e-6;

// The clips the engine's sources have played in its current frame.
struct PlayedThisFrame : EngineSystem {
    explicit PlayedThisFrame(Engine&) {}
    std::int64_t frame = -1;
    std::vector<std::string> clips;

    // Clears the list at the first sound of a new frame, not at the frame's end, so a reader must
    // compare frame before using clips.
    void add(std::int64_t now, const std::string& clip) {
        if (frame != now) {
            frame = now;
            clips.clear();
        }
        if (std::find(clips.begin(), clips.end(), clip) == clips.end()) clips.push_back(clip);
    }
};
} // namespace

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
// Without a listener nobody would empty the queue, so cues are dropped instead of piling up.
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
    engine().system<PlayedThisFrame>().add(frame, clipName);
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
    // A shorter one-shot does not cut the time: 2 s begun at 10 lasts to 12, even when 0.5 s is
    // added at 11.
    run_.oneShotUntil = std::max(run_.oneShotUntil, now() + std::max(0.0f, oneShot.length));
    announce(oneShot.name);
    Audio::queue({Audio::Cue::Kind::OneShot, oneShot.name, volume * volumeScale, false, this});
}

void AudioSource::setPitch(float newPitch) {
    newPitch = std::isfinite(newPitch) ? std::clamp(newPitch, 0.25f, 4.0f) : 1.0f;
    // Measured against the last accepted pitch, so tiny steps are skipped but slow drift adds up
    // and gets through.
    if (std::abs(newPitch - run_.pitch) < 0.005f) return;
    run_.pitch = newPitch;
    // A source not playing only stores the pitch; its next play carries it.
    if (run_.playing) Audio::queue({Audio::Cue::Kind::Set, clip.name, volume, loop, this, run_.pitch});
}

void AudioSource::setVolume(float newVolume) {
    // A value that is not finite becomes silence, where setPitch falls back to 1.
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

bool AudioSource::playedThisFrame(std::string_view clipName) {
    const Engine* engine = Engine::current();
    const PlayedThisFrame* played = engine ? engine->findSystem<PlayedThisFrame>() : nullptr;
    if (!played || played->frame != engine->clock().frameCount) return false;
    return std::find(played->clips.begin(), played->clips.end(), clipName) != played->clips.end();
}

bool AudioSource::isPlaying() const {
    // The margin counts a clip as over when rounding leaves the time just short of its end: begun
    // at 10 with length 0.5, it is over at 10.5.
    const double t = now() + kTimeEpsilon;
    if (t < run_.oneShotUntil) return true;
    if (!run_.playing) return false;
    return loop || t < run_.startedAt + clip.length;
}

} // namespace lv
