// The sound of the game through SDL audio: the clips the scene's audio sources play (from the cues of
// lv::Audio) and sounds of the host's own (a click), mixed on SDL's audio thread.
//
// The mix: every voice fades in over 3 ms and out over 15 ms when stopped or replaced, so none starts
// or stops with a click; loops glide to a new pitch and volume; the music (the clips the game marks as music,
// see sounds.h) is ducked under the effects; a DC blocker and a peak limiter (instant attack, 120 ms release)
// keep the output centred and within 0.9 of full scale however many voices play.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lv::audio {

class Mixer {
public:
    Mixer();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Opens the default output and starts listening to the scene's cues; false with the reason (the
    // mixer then stays silent and does not listen).
    bool open(std::string& error);
    void close();
    bool isOpen() const { return device_ != 0; }

    // Takes the cues queued since the last call: plays, one-shots and stops of the scene's sources.
    void update();
    // A one-shot of the host's own.
    void play(std::string_view clip, float volume = 1);
    void setPaused(bool paused);

    // Mixes the next frames into out (mono), as the audio thread does; for tests without a device.
    void mix(float* out, int frames);
    int voiceCount() const;
    // Where voices started or stopped in the mix so far (samples since the mixer was made), for tests.
    std::vector<long long> edges() const;
    float duckGain() const; // how loud the music is let through now, 0..1

private:
    struct Voice {
        std::shared_ptr<const std::vector<float>> samples;
        double position = 0;
        float volume = 1;       // now
        float targetVolume = 1; // gliding to
        float pitch = 1, targetPitch = 1;
        float fade = 0;        // the start and stop ramp, 0..1
        bool stopping = false; // fading out, then gone
        bool loop = false;
        bool oneShot = true;
        bool music = false;
        const void* source = nullptr;
    };
    std::shared_ptr<const std::vector<float>> clip(const std::string& name);
    void add(Voice voice);

    std::map<std::string, std::shared_ptr<const std::vector<float>>, std::less<>> clips_;
    mutable std::mutex mutex_; // guards voices_ against the audio thread
    std::vector<Voice> voices_;
    float duck_ = 1;        // the music's gain
    float effectLevel_ = 0; // envelope of the effects' sum
    float dcIn_ = 0, dcOut_ = 0;
    float limit_ = 1; // the limiter's gain
    long long mixed_ = 0;
    std::vector<long long> edges_;
    unsigned device_ = 0;
    bool sdlAudio_ = false;
};

} // namespace lv::audio
