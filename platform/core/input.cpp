#include "platform/core/input.h"

#include <array>
#include <string>

namespace lv {

namespace {
constexpr std::array<std::string_view, static_cast<size_t>(Key::Count)> kNames = {
    "Escape", "Space", "Return", "Backspace", "Tab", "Up", "Down", "Left", "Right", "A", "B", "C",
    "D",      "E",     "F",      "G",         "H",   "I",  "J",    "K",    "L",     "M", "N", "O",
    "P",      "Q",     "R",      "S",         "T",   "U",  "V",    "W",    "X",     "Y", "Z", "0",
    "1",      "2",     "3",      "4",         "5",   "6",  "7",    "8",    "9"};
}

std::optional<Key> keyFromName(std::string_view name) {
    for (size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return static_cast<Key>(i);
    return std::nullopt;
}

std::string_view keyName(Key key) {
    return kNames[static_cast<size_t>(key)];
}

void InputState::pointerDown(Vec2 position) {
    queue_.push_back({Event::PointerDown, position, Key::Escape});
}
void InputState::pointerMove(Vec2 position) {
    queue_.push_back({Event::PointerMove, position, Key::Escape});
}
void InputState::pointerUp() {
    queue_.push_back({Event::PointerUp, {}, Key::Escape});
}
void InputState::keyDown(Key key) {
    queue_.push_back({Event::KeyDown, {}, key});
}
void InputState::keyUp(Key key) {
    queue_.push_back({Event::KeyUp, {}, key});
}

void InputState::latch() {
    pointerWentDown_ = pointerWentUp_ = false;
    for (size_t i = 0; i < static_cast<size_t>(Key::Count); ++i)
        keyDown_[i] = keyUp_[i] = false;
    // A press and release between two frames still counts as went down and went up in this frame.
    for (const Event& e : queue_) {
        switch (e.kind) {
        case Event::PointerDown:
            if (!pointerHeldNow_) pointerWentDown_ = true;
            pointerHeldNow_ = true;
            pointerPosition_ = e.position;
            break;
        case Event::PointerMove:
            pointerPosition_ = e.position;
            break;
        case Event::PointerUp:
            if (pointerHeldNow_) pointerWentUp_ = true;
            pointerHeldNow_ = false;
            break;
        case Event::KeyDown:
            if (!keyHeldNow_[index(e.key)]) keyDown_[index(e.key)] = true;
            keyHeldNow_[index(e.key)] = true;
            break;
        case Event::KeyUp:
            if (keyHeldNow_[index(e.key)]) keyUp_[index(e.key)] = true;
            keyHeldNow_[index(e.key)] = false;
            break;
        }
    }
    queue_.clear();
    // A tap within one frame reads as held for that frame too.
    pointerHeld_ = pointerHeldNow_ || (pointerWentDown_ && pointerWentUp_);
    for (size_t i = 0; i < static_cast<size_t>(Key::Count); ++i)
        keyHeld_[i] = keyHeldNow_[i] || (keyDown_[i] && keyUp_[i]);
}

} // namespace lv
