#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>

#include <SDL.h>
#include <dlfcn.h>

#include "platform/audio/synth.h"
#include "platform/fx/fx.h"

namespace lv::audio {

namespace {

constexpr size_t MaxVoices = 32;
constexpr float MasterGain = 0.45f;

// How loud each clip sits in the mix, so the engine's hum stays under the other sounds.
float clipGain(std::string_view clip) {
    if (clip == "mower_engine") return 0.32f;
    if (clip == "grass_cut") return 0.45f;
    if (clip == "coin_clink") return 0.5f;
    return 0.8f;
}

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// libasound writes its own lines to stderr while SDL probes for a card; the caller says in one line
// what came of it. SDL loads the same library, so the handler set here is the one it meets.
void quietAlsa() {
    static bool done = false;
    if (done) return;
    done = true;
    void* lib = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!lib) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler")))
        set(ignoreAlsaError);
}

} // namespace

Mixer::Mixer() = default;

Mixer::~Mixer() {
    close();
}

bool Mixer::open(std::string& error) {
    if (device_) return true;
    quietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    sdlAudio_ = true;
    SDL_AudioSpec want{};
    want.freq = SampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    want.userdata = this;
    want.callback = [](void* self, Uint8* stream, int bytes) {
        static_cast<Mixer*>(self)->mix(reinterpret_cast<float*>(stream),
                                       bytes / static_cast<int>(sizeof(float)));
    };
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) {
        error = SDL_GetError();
        close();
        return false;
    }
    lv::Audio::setListening(true);
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void Mixer::close() {
    if (device_) {
        lv::Audio::setListening(false);
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    if (sdlAudio_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlAudio_ = false;
    }
    std::lock_guard lock(mutex_);
    voices_.clear();
}

std::shared_ptr<const std::vector<float>> Mixer::clip(const std::string& name) {
    auto it = clips_.find(name);
    if (it != clips_.end()) return it->second;
    auto made = std::make_shared<const std::vector<float>>(synthesise(name));
    clips_.emplace(name, made);
    return made;
}

void Mixer::add(Voice voice) {
    if (voices_.size() >= MaxVoices) {
        // The oldest one-shot gives way.
        auto oldest = std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.oneShot; });
        if (oldest == voices_.end()) return;
        voices_.erase(oldest);
    }
    voices_.push_back(std::move(voice));
}

void Mixer::update() {
    std::vector<lv::Audio::Cue> cues = lv::Audio::takeCues();
    if (cues.empty()) return;
    std::vector<std::pair<lv::Audio::Cue, std::shared_ptr<const std::vector<float>>>> made;
    for (lv::Audio::Cue& cue : cues)
        made.emplace_back(cue, cue.kind == lv::Audio::Cue::Kind::Stop ? nullptr : clip(cue.clip));
    std::lock_guard lock(mutex_);
    for (auto& entry : made) {
        const lv::Audio::Cue& cue = entry.first;
        const std::shared_ptr<const std::vector<float>>& samples = entry.second;
        auto ofSource = [&](const Voice& v) { return !v.oneShot && v.source == cue.source; };
        switch (cue.kind) {
        case lv::Audio::Cue::Kind::Play:
            voices_.erase(std::remove_if(voices_.begin(), voices_.end(), ofSource), voices_.end());
            add({samples, 0, cue.volume * clipGain(cue.clip), cue.loop, false, cue.source});
            break;
        case lv::Audio::Cue::Kind::OneShot:
            add({samples, 0, cue.volume * clipGain(cue.clip), false, true, cue.source});
            break;
        case lv::Audio::Cue::Kind::Stop:
            voices_.erase(std::remove_if(voices_.begin(), voices_.end(), ofSource), voices_.end());
            break;
        }
    }
}

void Mixer::play(std::string_view name, float volume) {
    auto samples = clip(std::string(name));
    std::lock_guard lock(mutex_);
    add({samples, 0, volume * clipGain(name), false, true, nullptr});
}

void Mixer::setPaused(bool paused) {
    if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void Mixer::mix(float* out, int frames) {
    std::fill(out, out + frames, 0.0f);
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_) {
        const std::vector<float>& s = *v.samples;
        if (s.empty()) {
            v.position = 0;
            v.loop = false;
            continue;
        }
        for (int i = 0; i < frames; ++i) {
            if (v.position >= s.size()) {
                if (!v.loop) break;
                v.position = 0;
            }
            out[i] += s[v.position++] * v.volume;
        }
    }
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                                 [](const Voice& v) { return !v.loop && v.position >= v.samples->size(); }),
                  voices_.end());
    for (int i = 0; i < frames; ++i)
        out[i] = std::tanh(out[i] * MasterGain);
}

int Mixer::voiceCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(voices_.size());
}

} // namespace lv::audio
