/*
 * Feeds the game from one SDL controller at a time, the front of pads_; others wait in order of
 * connection. handle sends button changes at once but only stores stick motion, which flush sends
 * as one value if it differs from the last sent. When the front controller goes, the shared button
 * and stick state is reset and the next takes over.
 */
#include "app/gamepads.h"

#include <algorithm>
#include <optional>

#include "platform/core/log.h"

namespace app {

namespace {

std::optional<lv::PadButton> padButtonOf(Uint8 b) {
    switch (b) {
    case SDL_CONTROLLER_BUTTON_A:
        return lv::PadButton::A;
    case SDL_CONTROLLER_BUTTON_B:
        return lv::PadButton::B;
    case SDL_CONTROLLER_BUTTON_START:
        return lv::PadButton::Start;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return lv::PadButton::Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return lv::PadButton::Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return lv::PadButton::Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return lv::PadButton::Right;
    default:
        return std::nullopt;
    }
}

// An axis of SDL's (-32768..32767) as -1..1.
float axisOf(Sint16 value) {
    // -32768 / 32767 falls just below -1, hence the clamp.
    return std::clamp(static_cast<float>(value) / 32767.0f, -1.0f, 1.0f);
}

SDL_JoystickID idOf(SDL_GameController* pad) {
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
}

} // namespace

// The controllers are closed before their subsystem quits, and it quits only if open started it.
Gamepads::~Gamepads() {
    for (SDL_GameController* pad : pads_)
        SDL_GameControllerClose(pad);
    if (open_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool Gamepads::open(std::string& error) {
    // SDL counts subsystem starts and the destructor quits once, so a repeated call must not start
    // it again.
    if (open_) return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        error = SDL_GetError();
        return false;
    }
    open_ = true;
    return true;
}

Gamepads::Event Gamepads::handle(const SDL_Event& e, InputFeed& input, bool suspended) {
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
        plugged(e.cdevice.which, input);
        return Event::Handled;
    case SDL_CONTROLLERDEVICEREMOVED:
        unplugged(e.cdevice.which, input);
        return Event::Handled;
    case SDL_CONTROLLERAXISMOTION:
        // Events of waiting controllers are swallowed here, so they cannot disturb the stick.
        if (!playing(e.caxis.which)) return Event::Handled;
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) stick_.x = axisOf(e.caxis.value);
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
            stick_.y = -axisOf(e.caxis.value); // SDL's y grows down
        return Event::Handled;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        if (!playing(e.cbutton.which)) return Event::Handled;
        const std::optional<lv::PadButton> b = padButtonOf(e.cbutton.button);
        if (!b) return Event::Handled;
        const std::size_t i = static_cast<std::size_t>(*b);
        const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
        // A suspended game takes no press; A or Start resumes it, as a click does.
        if (down && suspended)
            return *b == lv::PadButton::A || *b == lv::PadButton::Start ? Event::Resume : Event::Handled;
        // A press refused during suspension left down_ false, so its release is not sent either. A
        // button held since before the suspension still gets its release.
        if (down_[i] != down) input.padButton(*b, down);
        down_[i] = down;
        return Event::Handled;
    }
    default:
        return Event::Other;
    }
}

void Gamepads::flush(InputFeed& input) {
    if (pads_.empty() || stick_ == sentStick_) return;
    input.padStick(stick_);
    sentStick_ = stick_;
}

bool Gamepads::playing(SDL_JoystickID id) const {
    return !pads_.empty() && idOf(pads_.front()) == id;
}

// SDL's added event carries a device index, while the other events carry an instance id, so the id
// is read once the controller is open.
void Gamepads::plugged(int deviceIndex, InputFeed& input) {
    SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
    if (!pad) {
        lv::Log::warning(std::string("Window: cannot open a game controller: ") + SDL_GetError());
        return;
    }
    const SDL_JoystickID id = idOf(pad);
    for (SDL_GameController* open : pads_)
        if (idOf(open) == id) {
            SDL_GameControllerClose(pad); // already open: SDL counts the opens
            return;
        }
    pads_.push_back(pad);
    const char* name = SDL_GameControllerName(pad);
    lv::Log::info(std::string("Window: game controller \"") + (name ? name : "?") + "\" connected");
    // Only the first controller is announced; later ones wait until those before them are gone.
    if (pads_.size() == 1) input.padConnect();
}

void Gamepads::unplugged(SDL_JoystickID id, InputFeed& input) {
    const auto it =
        std::find_if(pads_.begin(), pads_.end(), [id](SDL_GameController* p) { return idOf(p) == id; });
    if (it == pads_.end()) return;
    // Settled before the erase, which invalidates the iterator.
    const bool played = it == pads_.begin();
    SDL_GameControllerClose(*it);
    pads_.erase(it);
    lv::Log::info("Window: game controller disconnected");
    if (!played) return;
    input.padDisconnect();
    // No release events will come for buttons held at the unplugging; left set, they would swallow
    // the next controller's first press.
    std::fill(std::begin(down_), std::end(down_), false);
    stick_ = sentStick_ = lv::Vec2(0);
    if (!pads_.empty()) input.padConnect();
}

} // namespace app
