// Audio sources: the clips a scene plays, observable (play counts, a "sound" event for each sound, a
// queue of cues for the mixer) so tests can check them; headless nothing is heard.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/core.h"
#include "platform/core/fresh_on_copy.h"

namespace lv {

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
    // Whether any source of the current engine has played the clip (a play or a one-shot) in its
    // current frame: a press between two frames counts with the frame before it.
    static bool playedThisFrame(std::string_view clipName);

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
