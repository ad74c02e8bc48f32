// The first touch (or the left mouse button), keyboard keys and one gamepad, latched once per frame.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/math/math.h"

namespace lv {

enum class Key {
    Escape,
    Space,
    Enter,
    Backspace,
    Tab,
    Up,
    Down,
    Left,
    Right,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Num0,
    Num1,
    Num2,
    Num3,
    Num4,
    Num5,
    Num6,
    Num7,
    Num8,
    Num9,
    Shift,
    Count
};

std::optional<Key> keyFromName(std::string_view name); // "Escape", "P", "R", "Enter", "Shift", "0" ...
std::string_view keyName(Key key);

// The gamepad's buttons the game reads: A presses, B is the back key, Start, and the d-pad.
enum class PadButton { A, B, Start, Up, Down, Left, Right, Count };
std::optional<PadButton> padButtonFromName(std::string_view name); // "A", "B", "Start", "Up" ...
std::string_view padButtonName(PadButton button);

class InputState {
public:
    // What the host saw since the last frame, in order. Positions are pixels, origin bottom left.
    void pointerDown(Vec2 position);
    void pointerMove(Vec2 position);
    void pointerUp();
    void keyDown(Key key);
    void keyUp(Key key);
    // The pad that plays: connected, its left stick (each axis -1..1, y up) and its buttons. A pad's
    // stick and buttons count only while it is connected; disconnecting releases them.
    void padConnect();
    void padDisconnect();
    void padStick(Vec2 stick);
    void padButtonDown(PadButton button);
    void padButtonUp(PadButton button);

    // Turns the queued events into this frame's state.
    void latch();

    bool pointerWentDown() const { return pointerWentDown_; }
    bool pointerHeld() const { return pointerHeld_; }
    bool pointerWentUp() const { return pointerWentUp_; }
    Vec2 pointerPosition() const { return pointerPosition_; }
    bool keyWentDown(Key key) const { return keyDown_[index(key)]; }
    bool keyHeld(Key key) const { return keyHeld_[index(key)]; }
    bool keyWentUp(Key key) const { return keyUp_[index(key)]; }
    bool padConnected() const { return padConnected_; }
    Vec2 padStick() const { return padConnected_ ? padStick_ : Vec2(0); }
    bool padButtonWentDown(PadButton b) const { return padDown_[index(b)]; }
    bool padButtonHeld(PadButton b) const { return padHeld_[index(b)]; }
    bool padButtonWentUp(PadButton b) const { return padUp_[index(b)]; }
    // The back key: Escape or the pad's B.
    bool backWentDown() const { return keyWentDown(Key::Escape) || padButtonWentDown(PadButton::B); }
    bool backHeld() const { return keyHeld(Key::Escape) || padButtonHeld(PadButton::B); }
    bool anyPending() const { return !queue_.empty(); }

    // Takes a key or button for this frame's reader: for everyone else it reads as up until it is
    // released and pressed again (a key that closed an ad does not also reach the game).
    void consume(Key key);
    void consume(PadButton button);

private:
    static size_t index(Key key) { return static_cast<size_t>(key); }
    static size_t index(PadButton b) { return static_cast<size_t>(b); }
    struct Event {
        enum Kind {
            PointerDown,
            PointerMove,
            PointerUp,
            KeyDown,
            KeyUp,
            PadOn,
            PadOff,
            PadStick,
            PadDown,
            PadUp
        } kind;
        Vec2 position{0}; // a pointer's, or the stick
        Key key = Key::Escape;
        PadButton button = PadButton::A;
    };
    static constexpr size_t Pads = static_cast<size_t>(PadButton::Count);
    std::vector<Event> queue_;
    bool pointerHeldNow_ = false; // as of the last queued event
    bool pointerWentDown_ = false, pointerHeld_ = false, pointerWentUp_ = false;
    Vec2 pointerPosition_{0};
    bool keyHeldNow_[static_cast<size_t>(Key::Count)] = {};
    bool keyDown_[static_cast<size_t>(Key::Count)] = {};
    bool keyHeld_[static_cast<size_t>(Key::Count)] = {};
    bool keyUp_[static_cast<size_t>(Key::Count)] = {};
    bool keyTaken_[static_cast<size_t>(Key::Count)] = {};
    bool padConnected_ = false;
    Vec2 padStick_{0};
    bool padHeldNow_[Pads] = {}, padDown_[Pads] = {}, padHeld_[Pads] = {}, padUp_[Pads] = {},
         padTaken_[Pads] = {};
};

} // namespace lv
