// The first touch (or the left mouse button) and keyboard keys, latched once per frame.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/math/math.h"

namespace lv {

enum class Key {
    Escape,
    Space,
    Return,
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
    Count
};

std::optional<Key> keyFromName(std::string_view name); // "Escape", "P", "R", "Space", "0" ...
std::string_view keyName(Key key);

class InputState {
public:
    // What the host saw since the last frame, in order. Positions are pixels, origin bottom left.
    void pointerDown(Vec2 position);
    void pointerMove(Vec2 position);
    void pointerUp();
    void keyDown(Key key);
    void keyUp(Key key);

    // Turns the queued events into this frame's state.
    void latch();

    bool pointerWentDown() const { return pointerWentDown_; }
    bool pointerHeld() const { return pointerHeld_; }
    bool pointerWentUp() const { return pointerWentUp_; }
    Vec2 pointerPosition() const { return pointerPosition_; }
    bool keyWentDown(Key key) const { return keyDown_[index(key)]; }
    bool keyHeld(Key key) const { return keyHeld_[index(key)]; }
    bool keyWentUp(Key key) const { return keyUp_[index(key)]; }
    bool anyPending() const { return !queue_.empty(); }

private:
    static size_t index(Key key) { return static_cast<size_t>(key); }
    struct Event {
        enum Kind { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp } kind;
        Vec2 position{0};
        Key key = Key::Escape;
    };
    std::vector<Event> queue_;
    bool pointerHeldNow_ = false; // as of the last queued event
    bool pointerWentDown_ = false, pointerHeld_ = false, pointerWentUp_ = false;
    Vec2 pointerPosition_{0};
    bool keyHeldNow_[static_cast<size_t>(Key::Count)] = {};
    bool keyDown_[static_cast<size_t>(Key::Count)] = {};
    bool keyHeld_[static_cast<size_t>(Key::Count)] = {};
    bool keyUp_[static_cast<size_t>(Key::Count)] = {};
};

} // namespace lv
