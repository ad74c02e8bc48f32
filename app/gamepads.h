// The game controllers a window reads, through SDL's game-controller API. The first one connected
// plays: its left stick, A, B, Start and d-pad go to the game as the pad of platform/core/input. When
// it goes, its buttons and stick are let go and the next one still connected takes over; the others'
// presses go nowhere.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <string>
#include <vector>

#include "app/input_feed.h"

namespace app {

class Gamepads {
public:
    Gamepads() = default;
    ~Gamepads();
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    // Starts SDL's controllers; those plugged in now and later arrive as device events. False with
    // SDL's reason when there are none to be had.
    bool open(std::string& error);

    // What an event asked of the host.
    enum class Event {
        Other,   // not a controller's event
        Handled, // fed to the game, or nothing to feed
        Resume,  // A or Start pressed while the game is suspended: it goes no further
    };
    // Feeds a controller's event to input. While the game is suspended a press is not fed.
    Event handle(const SDL_Event& e, InputFeed& input, bool suspended);
    // After a frame's events: the stick, when it moved, so many motion events make one line of a
    // recording.
    void flush(InputFeed& input);

    std::size_t connected() const { return pads_.size(); }

private:
    bool playing(SDL_JoystickID id) const;
    void plugged(int deviceIndex, InputFeed& input);
    void unplugged(SDL_JoystickID id, InputFeed& input);

    bool open_ = false;
    std::vector<SDL_GameController*> pads_; // the first plays
    lv::Vec2 stick_{0}, sentStick_{0};
    bool down_[static_cast<std::size_t>(lv::PadButton::Count)] = {};
};

} // namespace app
