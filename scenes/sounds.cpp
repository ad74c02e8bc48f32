#include "scenes/sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace game::scenes::sounds {

namespace {

constexpr double Tau = 6.283185307179586;

// Repeatable white noise in -1..1.
class Noise {
public:
    float next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float>(static_cast<double>(state_ >> 40) / 8388608.0 - 1.0);
    }

private:
    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

std::vector<float> samplesFor(double seconds, int rate) {
    return std::vector<float>(static_cast<size_t>(seconds * rate));
}

// The mower's engine: a 25 Hz firing rate and its harmonics (strongest at 50 and 100 Hz), under a
// 12.5 Hz throb, with a little low rumble. Every partial fits a whole number of times in the second,
// so the loop has no seam; the noise is cross-faded.
std::vector<float> engine(int rate) {
    std::vector<float> out = samplesFor(1.0, rate);
    Noise noise;
    float low = 0;
    const double harmonics[][3] = {{25, 0.12, 0.0},  {50, 0.42, 0.4},  {75, 0.16, 1.1},  {100, 0.26, 0.5},
                                   {150, 0.13, 1.3}, {200, 0.07, 2.6}, {250, 0.05, 2.1}, {350, 0.03, 0.7}};
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double base = 0;
        for (const auto& h : harmonics)
            base += h[1] * std::sin(Tau * h[0] * t + h[2]);
        const double throb = 0.7 + 0.3 * std::sin(Tau * 12.5 * t);
        low += 0.08f * (noise.next() - low);
        out[i] = static_cast<float>(base * throb) + low * 0.5f;
    }
    const size_t fade = static_cast<size_t>(rate / 20);
    for (size_t i = 0; i < fade; ++i) {
        const float w = static_cast<float>(i) / static_cast<float>(fade);
        float& head = out[i];
        const float tail = out[out.size() - fade + i];
        head = head * w + tail * (1 - w);
    }
    out.resize(out.size() - fade);
    return out;
}

// The swish of cut grass: noise through a band of about 300 Hz to 3 kHz (two low-pass poles, one
// high-pass), over the blade's whirr, so most of its energy sits under 4 kHz.
std::vector<float> cut(int rate) {
    std::vector<float> out = samplesFor(0.25, rate);
    Noise noise;
    const float low = static_cast<float>(1 - std::exp(-Tau * 2800.0 / rate));
    const float high = static_cast<float>(1 - std::exp(-Tau * 300.0 / rate));
    float a = 0, b = 0, floor = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        a += low * (noise.next() - a);
        b += low * (a - b);
        floor += high * (b - floor);
        const float band = (b - floor) * 2.4f;
        const double envelope = std::min(1.0, t / 0.02) * std::exp(-t * 14);
        out[i] = static_cast<float>(envelope *
                                    (band + 0.25 * std::sin(Tau * 180 * t) + 0.1 * std::sin(Tau * 360 * t)));
    }
    return out;
}

// A bell-like note: a few partials decaying at their own speed.
void bell(std::vector<float>& out, int rate, double start, double frequency, double gain) {
    const double partials[][3] = {{1.0, 1.0, 6}, {2.0, 0.5, 9}, {3.01, 0.25, 13}, {4.2, 0.12, 18}};
    for (size_t i = static_cast<size_t>(start * rate); i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate - start;
        double v = 0;
        for (const auto& p : partials)
            v += p[1] * std::sin(Tau * frequency * p[0] * t) * std::exp(-t * p[2]);
        out[i] += static_cast<float>(gain * v * std::min(1.0, t / 0.003));
    }
}

std::vector<float> sale(int rate) {
    std::vector<float> out = samplesFor(0.4, rate);
    bell(out, rate, 0.0, 880, 0.35);
    bell(out, rate, 0.09, 1318.5, 0.4);
    return out;
}

std::vector<float> clink(int rate) {
    std::vector<float> out = samplesFor(0.15, rate);
    const double partials[][2] = {{2637, 0.5}, {3951, 0.35}, {5588, 0.2}, {7040, 0.1}};
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double v = 0;
        for (const auto& p : partials)
            v += p[1] * std::sin(Tau * p[0] * t);
        out[i] = static_cast<float>(0.6 * v * std::exp(-t * 38) * std::min(1.0, t / 0.001));
    }
    return out;
}

std::vector<float> click(int rate) {
    std::vector<float> out = samplesFor(0.05, rate);
    Noise noise;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double envelope = std::exp(-t * 120) * std::min(1.0, t / 0.001);
        out[i] = static_cast<float>(envelope * (0.5 * std::sin(Tau * 1400 * t) + 0.12 * noise.next()));
    }
    return out;
}

std::vector<float> blip(int rate) {
    std::vector<float> out = samplesFor(0.2, rate);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        out[i] =
            static_cast<float>(0.3 * std::sin(Tau * 660 * t) * std::exp(-t * 15) * std::min(1.0, t / 0.005));
    }
    return out;
}

// The music: a few voices over a loop of whole bars. Each note has its own attack and release
// inside its step, so the loop's ends are silent and it has no seam.
struct Song {
    double step;       // seconds per step
    int steps;         // steps in the loop
    const int* chords; // the root of each bar, semitones above A 220
    int bars;
    const int* melody; // one note a step, semitones above A 440, or -99 for a rest
    double melodyGain;
};

double noteHz(double base, int semitones) {
    return base * std::pow(2.0, semitones / 12.0);
}

// A soft envelope: attack, hold, release, all inside length seconds.
double envelope(double t, double length, double attack, double release) {
    if (t < 0 || t >= length) return 0;
    const double up = std::min(1.0, t / attack);
    const double down = std::min(1.0, (length - t) / release);
    return up * down;
}

std::vector<float> music(const Song& song, int rate) {
    const double length = song.step * song.steps;
    std::vector<float> out = samplesFor(length, rate);
    const int barSteps = song.steps / song.bars;
    const double bar = song.step * barSteps;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const int barIndex = std::min(song.bars - 1, static_cast<int>(t / bar));
        const double inBar = t - barIndex * bar;
        const int root = song.chords[barIndex];
        double v = 0;
        // The pad: a major or minor triad of soft triangles over the whole bar.
        const bool minor = root == 0; // A minor; C, F and G major
        const int third = minor ? 3 : 4;
        const double pad = envelope(inBar, bar, 0.25, 0.3) * 0.07;
        for (int n : {0, third, 7}) {
            const double phase = std::fmod(t * noteHz(220, root + n), 1.0);
            v += pad * (4 * std::abs(phase - 0.5) - 1);
        }
        // The bass: the root on every other step, short and round.
        const double bassStep = song.step * 2;
        const double inBass = std::fmod(t, bassStep);
        v += 0.16 * envelope(inBass, bassStep * 0.8, 0.01, 0.08) * std::sin(Tau * noteHz(110, root) * t);
        // The melody: plucked notes, one a step.
        const int stepIndex = std::min(song.steps - 1, static_cast<int>(t / song.step));
        const int note = song.melody[stepIndex];
        if (note > -99) {
            const double inStep = t - stepIndex * song.step;
            const double f = noteHz(440, note);
            const double pluck = envelope(inStep, song.step, 0.006, 0.04) * std::exp(-inStep * 5);
            v +=
                song.melodyGain * pluck * (std::sin(Tau * f * inStep) + 0.3 * std::sin(Tau * 2 * f * inStep));
        }
        out[i] = static_cast<float>(v);
    }
    return out;
}

// Start screen: slow and light, I-vi-IV-V in C over 8 s.
constexpr int StartChords[] = {3, 0, 8, 10};
constexpr int StartMelody[] = {3,   -99, 7,  10, 12, -99, 10, 7, 3,  -99, 0,  3,  7, -99, 5, 3,
                               -99, 8,   12, 15, 12, -99, 10, 8, 10, -99, 14, 10, 7, -99, 5, -99};
constexpr Song StartSong{0.25, 32, StartChords, 4, StartMelody, 0.1};
// The level: a brisker walk, IV-I-V-vi, over 8 s.
constexpr int LevelChords[] = {8, 3, 10, 0};
constexpr int LevelMelody[] = {12, 15, 12, 8,  15, -99, 12, 10, 10, 7, 3, 7, 10, -99, 7, 3,
                               14, 17, 14, 10, 17, -99, 14, 12, 12, 7, 3, 0, 3,  -99, 7, -99};
constexpr Song LevelSong{0.25, 32, LevelChords, 4, LevelMelody, 0.08};

// Short ramps at both ends of a one-shot, so it starts and stops without a click.
void fadeEdges(std::vector<float>& out, int rate) {
    const size_t in = std::min(out.size() / 2, static_cast<size_t>(rate / 500));   // 2 ms
    const size_t tail = std::min(out.size() / 2, static_cast<size_t>(rate / 125)); // 8 ms
    for (size_t i = 0; i < in; ++i)
        out[i] *= static_cast<float>(i) / static_cast<float>(in);
    for (size_t i = 0; i < tail; ++i)
        out[out.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(tail);
}

// A rising two-note chime of success (a sale finished, a skin bought, the win).
std::vector<float> chime(int rate, double seconds, std::initializer_list<std::pair<double, double>> notes) {
    std::vector<float> out = samplesFor(seconds, rate);
    for (const auto& [start, frequency] : notes)
        bell(out, rate, start, frequency, 0.3);
    return out;
}

// A short low buzz: the refused purchase.
std::vector<float> refused(int rate) {
    std::vector<float> out = samplesFor(0.22, rate);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double tone =
            std::sin(Tau * 150 * t) + 0.4 * std::sin(Tau * 300 * t + 0.3) + 0.2 * std::sin(Tau * 450 * t);
        out[i] = static_cast<float>(0.3 * tone * (t < 0.09 || t > 0.12 ? 1.0 : 0.2) * std::exp(-t * 6));
    }
    return out;
}

// A box stacked: a soft low thump.
std::vector<float> thump(int rate) {
    std::vector<float> out = samplesFor(0.16, rate);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f = 180 - 80 * std::min(1.0, t / 0.1);
        out[i] = static_cast<float>(0.5 * std::sin(Tau * f * t) * std::exp(-t * 22));
    }
    return out;
}

// Water: a burst of low noise with bubbles.
std::vector<float> splash(int rate) {
    std::vector<float> out = samplesFor(0.8, rate);
    Noise noise;
    float a = 0, b = 0;
    const float low = static_cast<float>(1 - std::exp(-Tau * 1200.0 / rate));
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        a += low * (noise.next() - a);
        b += low * (a - b);
        const double bubble =
            0.15 * std::sin(Tau * (400 + 300 * std::sin(Tau * 7 * t)) * t) * std::exp(-t * 4);
        out[i] = static_cast<float>((2.5 * b * std::exp(-t * 5) + bubble) * std::min(1.0, t / 0.015));
    }
    return out;
}

} // namespace

std::vector<float> synthesise(std::string_view clip, int rate) {
    rate = std::clamp(rate, 8000, 192000);
    if (clip == "mower_engine") return engine(rate);
    if (clip == "music_start") return music(StartSong, rate);
    if (clip == "music_level") return music(LevelSong, rate);
    std::vector<float> out;
    if (clip == "grass_cut")
        out = cut(rate);
    else if (clip == "sell")
        out = sale(rate);
    else if (clip == "coin_clink")
        out = clink(rate);
    else if (clip == "click")
        out = click(rate);
    else if (clip == "box_made")
        out = thump(rate);
    else if (clip == "load_full")
        out = chime(rate, 0.45, {{0.0, 659.3}, {0.12, 523.3}});
    else if (clip == "sale_done")
        out = chime(rate, 0.6, {{0.0, 1046.5}, {0.1, 1318.5}, {0.2, 1568.0}});
    else if (clip == "skin_bought" || clip == "upgrade")
        out = chime(rate, 0.55, {{0.0, 784.0}, {0.08, 1174.7}});
    else if (clip == "skin_select")
        out = chime(rate, 0.3, {{0.0, 987.8}});
    else if (clip == "win")
        out = chime(rate, 1.2, {{0.0, 523.3}, {0.15, 659.3}, {0.3, 784.0}, {0.45, 1046.5}});
    else if (clip == "refused")
        out = refused(rate);
    else if (clip == "splash")
        out = splash(rate);
    else
        out = blip(rate);
    fadeEdges(out, rate);
    return out;
}

float gain(std::string_view clip) {
    if (clip == "mower_engine") return 0.32f;
    if (clip == "grass_cut") return 0.4f;
    if (clip == "coin_clink") return 0.5f;
    if (clip == "click") return 0.6f;
    if (clip.starts_with("music_")) return 0.5f;
    return 0.8f;
}

bool isMusic(std::string_view clip) {
    return clip.starts_with("music_");
}

void registerSounds() {
    lv::audio::setSounds({synthesise, gain, isMusic});
}

} // namespace game::scenes::sounds
