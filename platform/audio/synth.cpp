/*
 * Builds clips sample by sample from sines and filtered noise, taking time as index over rate so
 * that the sines keep their pitch at any rate. synthesise picks the recipe by name. The recipes
 * share no state: each Noise is a local starting from the same seed, so a clip comes out the same
 * on every call. Exponential decay shapes the one-shots, while engine blends its own ends to loop.
 */
#include "platform/audio/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lv::audio {

namespace {

constexpr double Tau = 6.283185307179586;

// Repeatable white noise in -1..1.
class Noise {
public:
    float next() {
        // Unsigned arithmetic wraps modulo 2^64. The top 24 bits, 0..16777215, over 2^23 and less
        // 1 give -1 to just under 1.
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float>(static_cast<double>(state_ >> 40) / 8388608.0 - 1.0);
    }

private:
    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

std::vector<float> samplesFor(double seconds, int rate) {
    // The length is cut to whole samples: 0.25 s at 11025 Hz gives 2756, not 2756.25.
    return std::vector<float>(static_cast<size_t>(seconds * rate));
}

// Two-stroke putter: harmonics of 50 Hz under a 12 Hz throb, with a little rumble. Every partial
// fits a whole number of times in the second, so the loop has no seam; the noise is cross-faded.
std::vector<float> engine(int rate) {
    std::vector<float> out = samplesFor(1.0, rate);
    Noise noise;
    float low = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double base = 0.45 * std::sin(Tau * 50 * t) + 0.25 * std::sin(Tau * 100 * t + 0.5) +
                            0.14 * std::sin(Tau * 150 * t + 1.3) + 0.08 * std::sin(Tau * 250 * t + 2.1);
        const double throb = 0.65 + 0.35 * std::sin(Tau * 12 * t);
        low += 0.08f * (noise.next() - low);
        out[i] = static_cast<float>(base * throb) + low * 0.6f;
    }
    // At 44100 Hz the fade is 2205 samples and the loop keeps 41895. Its first sample becomes old
    // sample 41895, the one that followed the new last sample, so the wrap carries straight on.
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

// A swish of bright noise over a short whirr.
std::vector<float> cut(int rate) {
    std::vector<float> out = samplesFor(0.25, rate);
    Noise noise;
    float a = 0, b = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const float n = noise.next();
        // Two smoothers in a row: a follows the noise closely and b trails a, so their difference
        // loses the lows.
        a += 0.5f * (n - a);
        b += 0.05f * (a - b);
        const float bright = a - b; // band of the upper middle
        // Rises from zero over 10 ms, so the start does not jump; the envelope peaks there at
        // about 0.84.
        const double envelope = std::min(1.0, t / 0.01) * std::exp(-t * 18);
        out[i] = static_cast<float>(envelope * (1.2 * bright + 0.3 * std::sin(Tau * 180 * t)));
    }
    return out;
}

// A bell-like note: a few partials decaying at their own speed.
void bell(std::vector<float>& out, int rate, double start, double frequency, double gain) {
    // Each row is a multiple of the frequency, a level and a decay rate per second.
    const double partials[][3] = {{1.0, 1.0, 6}, {2.0, 0.5, 9}, {3.01, 0.25, 13}, {4.2, 0.12, 18}};
    // Adds to what out already holds, from the note's start to the buffer's end, so notes can
    // overlap.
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
    // Enters while the first note still rings: its lowest partial is then at about 0.58 of its
    // level.
    bell(out, rate, 0.09, 1318.5, 0.4);
    return out;
}

std::vector<float> clink(int rate) {
    std::vector<float> out = samplesFor(0.15, rate);
    // Frequencies here are in hertz, not multiples as in bell, and one decay serves them all.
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
        const double envelope = std::exp(-t * 120);
        out[i] = static_cast<float>(envelope * (0.5 * std::sin(Tau * 1400 * t) + 0.25 * noise.next()));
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

} // namespace

std::vector<float> synthesise(std::string_view clip, int rate) {
    // Keeps the length and the divisions by rate valid for zero or negative input; a rate of 4000
    // yields samples made for 8000.
    rate = std::clamp(rate, 8000, 192000);
    if (clip == "mower_engine") return engine(rate);
    if (clip == "grass_cut") return cut(rate);
    if (clip == "sell") return sale(rate);
    if (clip == "coin_clink") return clink(rate);
    if (clip == "click") return click(rate);
    return blip(rate);
}

} // namespace lv::audio
