// The sound of the game through SDL audio: the clips the scene's audio sources play (from the cues of
// lv::Audio) and sounds of the host's own (a button's click), mixed on SDL's audio thread.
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

private:
    struct Voice {
        std::shared_ptr<const std::vector<float>> samples;
        size_t position = 0;
        float volume = 1;
        bool loop = false;
        bool oneShot = true;
        const void* source = nullptr;
    };
    std::shared_ptr<const std::vector<float>> clip(const std::string& name);
    void add(Voice voice);

    std::map<std::string, std::shared_ptr<const std::vector<float>>, std::less<>> clips_;
    mutable std::mutex mutex_; // guards voices_ against the audio thread
    std::vector<Voice> voices_;
    unsigned device_ = 0;
    bool sdlAudio_ = false;
};

} // namespace lv::audio
