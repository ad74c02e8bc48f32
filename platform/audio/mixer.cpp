/*
 * Turns queued audio cues into voices and sums them into the mono float stream SDL asks for. open
 * starts the device and the listening; the game side then calls update, which makes the clips and
 * adds, stops or retunes voices, while SDL's callback runs mix, possibly on another thread. mutex_
 * guards the voices and the mix state they share. mix fades and glides changes to avoid clicks,
 * lowers the music under the effects, removes DC and limits the peaks.
 */
#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>

#include <SDL.h>
#include <dlfcn.h>

#include "platform/audio/audio_source.h"
#include "platform/audio/sounds.h"

namespace lv::audio {

namespace {

constexpr size_t MaxVoices = 32;
constexpr size_t MaxFading = 16; // voices on their way out, above MaxVoices
constexpr float MasterGain = 0.5f;
// The fade steps are per sample: at a SampleRate of 48000, 0.003 s would be 144 samples, so the
// fade would rise by 1/144 each time.
constexpr float FadeIn = 1.0f / (0.003f * SampleRate);
constexpr float FadeOut = 1.0f / (0.015f * SampleRate);
constexpr float Glide = 1.0f / (0.03f * SampleRate); // pitch and volume changes
constexpr float Ceiling = 0.9f;                      // the limiter's
constexpr float Release = 1.0f / (0.12f * SampleRate);
constexpr float DcPole = 0.9995f;  // about 3.5 Hz
constexpr float DuckDepth = 0.55f; // the music under loud effects
constexpr float EffectAttack = 1.0f / (0.005f * SampleRate);
constexpr float EffectRelease = 1.0f / (0.35f * SampleRate);
constexpr float DuckGlide = 1.0f / (0.05f * SampleRate);

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// libasound writes its own lines to stderr while SDL probes for a card; the caller says in one line
// what came of it. SDL loads the same library, so the handler set here is the one it meets.
void quietAlsa() {
    static bool done = false;
    if (done) return;
    done = true;
    // The handle is left open so the library stays loaded with the handler in it.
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
    // With no changes allowed, SDL converts to the card's format itself and the callback gets what
    // want asks for.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) {
        error = SDL_GetError();
        close();
        return false;
    }
    // Only once a device exists to use up the cues. Devices open paused, so the next line starts
    // the sound.
    lv::Audio::setListening(true);
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void Mixer::close() {
    if (device_) {
        lv::Audio::setListening(false);
        // Done before the lock is taken: closing waits for a running callback, and that callback
        // needs mutex_.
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

// A name is synthesised once and its samples are shared with the voices. clips_ is used outside
// mutex_, so update and play belong on one thread.
std::shared_ptr<const std::vector<float>> Mixer::clip(const std::string& name) {
    auto it = clips_.find(name);
    if (it != clips_.end()) return it->second;
    auto made = std::make_shared<const std::vector<float>>(synthesise(name));
    clips_.emplace(name, made);
    return made;
}

// The caller holds mutex_. Voices stand in order of arrival, so the first match is the oldest.
// With 32 sounding, the oldest one-shot starts to fade; if none is a one-shot, the new voice is
// dropped.
void Mixer::add(Voice voice) {
    const auto sounding = [](const Voice& v) { return !v.stopping; };
    if (static_cast<size_t>(std::count_if(voices_.begin(), voices_.end(), sounding)) >= MaxVoices) {
        // The oldest one-shot gives way, fading out.
        auto oldest = std::find_if(voices_.begin(), voices_.end(),
                                   [](const Voice& v) { return v.oneShot && !v.stopping; });
        if (oldest == voices_.end()) return;
        oldest->stopping = true;
    }
    // Fading voices are outside the limit of 32; at 48 in all, the oldest fading one is cut at
    // once.
    if (voices_.size() >= MaxVoices + MaxFading) {
        auto fading = std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.stopping; });
        if (fading != voices_.end()) voices_.erase(fading);
    }
    // Equal at the start, so a new voice does not glide.
    voice.targetVolume = voice.volume;
    voice.targetPitch = voice.pitch;
    // Clips longer than four seconds count as music even if not named so, and are ducked.
    voice.music = voice.music || voice.samples->size() > 4 * SampleRate;
    voices_.push_back(std::move(voice));
}

void Mixer::update() {
    std::vector<lv::Audio::Cue> cues = lv::Audio::takeCues();
    if (cues.empty()) return;
    // Clips are made before the lock, since synthesis under it would hold up mix and could leave
    // gaps in the sound.
    std::vector<std::pair<lv::Audio::Cue, std::shared_ptr<const std::vector<float>>>> made;
    for (lv::Audio::Cue& cue : cues)
        made.emplace_back(cue, cue.kind == lv::Audio::Cue::Kind::Stop ? nullptr : clip(cue.clip));
    std::lock_guard lock(mutex_);
    for (auto& entry : made) {
        // Named, not bound: libc++ 13 (the browser build's) cannot capture a structured binding.
        const lv::Audio::Cue& cue = entry.first;
        const std::shared_ptr<const std::vector<float>>& samples = entry.second;
        // One-shots are excluded, so a restart, stop or retune of the source leaves them to ring
        // out.
        auto ofSource = [&](const Voice& v) { return !v.oneShot && v.source == cue.source && !v.stopping; };
        auto voice = [&](bool oneShot) {
            Voice v;
            v.samples = samples;
            v.volume = cue.volume * clipGain(cue.clip);
            v.pitch = std::clamp(cue.pitch, 0.25f, 4.0f);
            v.loop = !oneShot && cue.loop;
            v.oneShot = oneShot;
            v.music = isMusic(cue.clip);
            v.source = cue.source;
            return v;
        };
        switch (cue.kind) {
        case lv::Audio::Cue::Kind::Play:
            // The old voice fades while the new one starts, so a restart overlaps instead of
            // clicking.
            for (Voice& v : voices_)
                if (ofSource(v)) v.stopping = true;
            add(voice(false));
            break;
        case lv::Audio::Cue::Kind::OneShot:
            add(voice(true));
            break;
        case lv::Audio::Cue::Kind::Stop:
            for (Voice& v : voices_)
                if (ofSource(v)) v.stopping = true;
            break;
        case lv::Audio::Cue::Kind::Set:
            for (Voice& v : voices_)
                if (ofSource(v)) {
                    v.targetVolume = cue.volume * clipGain(cue.clip);
                    v.targetPitch = std::clamp(cue.pitch, 0.25f, 4.0f);
                }
            break;
        }
    }
}

void Mixer::play(std::string_view name, float volume) {
    Voice v;
    v.samples = clip(std::string(name));
    v.volume = volume * clipGain(name);
    std::lock_guard lock(mutex_);
    add(std::move(v));
}

void Mixer::setPaused(bool paused) {
    if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void Mixer::mix(float* out, int frames) {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < frames; ++i) {
        float effects = 0, music = 0;
        for (Voice& v : voices_) {
            const std::vector<float>& s = *v.samples;
            const size_t n = s.size();
            if (n == 0 || (!v.loop && v.position >= static_cast<double>(n))) {
                v.loop = false;
                // Parks the voice at its end; the removal after the loop goes by that, as erasing
                // here would upset the iteration.
                v.position = static_cast<double>(n);
                continue;
            }
            // mixed_ counts the samples of former blocks, so mixed_ + i is a position in the whole
            // stream.
            if (v.fade == 0 && !v.stopping) edges_.push_back(mixed_ + i);
            v.fade = v.stopping ? std::max(0.0f, v.fade - FadeOut) : std::min(1.0f, v.fade + FadeIn);
            if (v.stopping && v.fade == 0) {
                edges_.push_back(mixed_ + i);
                v.loop = false;
                v.position = static_cast<double>(n);
                continue;
            }
            v.volume += (v.targetVolume - v.volume) * Glide;
            v.pitch += (v.targetPitch - v.pitch) * Glide;
            const size_t at = static_cast<size_t>(v.position);
            const float frac = static_cast<float>(v.position - static_cast<double>(at));
            // Reads between samples: position 2.25 takes 0.75 of s[2] and 0.25 of s[3]. After the
            // last sample a loop leans to its first, other voices to zero.
            const float next = at + 1 < n ? s[at + 1] : (v.loop ? s[0] : 0.0f);
            const float sample = (s[at] + (next - s[at]) * frac) * v.volume * v.fade;
            (v.music ? music : effects) += sample;
            v.position += v.pitch;
            if (v.position >= static_cast<double>(n)) {
                // Subtracting keeps the fraction: with n at 100, position 100.5 goes on at 0.5.
                if (v.loop)
                    v.position -= static_cast<double>(n);
                else
                    edges_.push_back(mixed_ + i + 1);
            }
        }
        // The music bows under the effects and comes back slowly.
        const float level = std::abs(effects);
        effectLevel_ += (level - effectLevel_) * (level > effectLevel_ ? EffectAttack : EffectRelease);
        // An effect level of 0.04 gives 0.725, and 0.08 or more the floor of 0.45.
        const float wanted = 1.0f - DuckDepth * std::min(1.0f, effectLevel_ / 0.08f);
        duck_ += (wanted - duck_) * DuckGlide;
        const float x = (effects + music * duck_) * MasterGain;
        // No DC: a one-pole high-pass.
        const float centred = x - dcIn_ + DcPole * dcOut_;
        dcIn_ = x;
        dcOut_ = centred;
        // The limiter: down at once to the ceiling, back up slowly.
        limit_ = std::min(1.0f, limit_ + Release);
        // Applied to this very sample: 1.8 sets the gain to 0.5 and comes out at 0.9.
        if (std::abs(centred) * limit_ > Ceiling) limit_ = Ceiling / std::abs(centred);
        out[i] = std::clamp(centred * limit_, -1.0f, 1.0f);
    }
    mixed_ += frames;
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                                 [](const Voice& v) {
                                     return !v.loop && v.position >= static_cast<double>(v.samples->size());
                                 }),
                  voices_.end());
    // Keeps the record bounded: at 4097 entries the oldest 2048 go.
    if (edges_.size() > 4096) edges_.erase(edges_.begin(), edges_.begin() + 2048);
}

std::vector<long long> Mixer::edges() const {
    std::lock_guard lock(mutex_);
    return edges_;
}

float Mixer::duckGain() const {
    std::lock_guard lock(mutex_);
    return duck_;
}

int Mixer::voiceCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(voices_.size());
}

} // namespace lv::audio
