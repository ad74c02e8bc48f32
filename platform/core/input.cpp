/*
 * Queues raw pointer, key and pad events and turns them, at each latch, into the state a frame
 * reads. The queueing calls just append; latch replays the events in arrival order over the
 * held-now flags, which carry over between frames, and derives the down, up and held flags from
 * the changes. consume hides a key or button at once, and latch keeps it hidden until it is
 * released or pressed anew. Two tables translate names to enum values and back by position.
 */
#include "platform/core/input.h"

#include <array>
#include <string>

namespace lv {

namespace {
// The position is the enum value: keyFromName casts the index to Key and keyName indexes with the
// key. A new key needs its name at the matching place; a missing one would leave an empty name at
// the end.
constexpr std::array<std::string_view, static_cast<size_t>(Key::Count)> kNames = {
    "Escape", "Space", "Enter", "Backspace", "Tab", "Up", "Down", "Left", "Right", "A",    "B", "C",
    "D",      "E",     "F",     "G",         "H",   "I",  "J",    "K",    "L",     "M",    "N", "O",
    "P",      "Q",     "R",     "S",         "T",   "U",  "V",    "W",    "X",     "Y",    "Z", "0",
    "1",      "2",     "3",     "4",         "5",   "6",  "7",    "8",    "9",     "Shift"};
constexpr std::array<std::string_view, static_cast<size_t>(PadButton::Count)> kPadNames = {
    "A", "B", "Start", "Up", "Down", "Left", "Right"};
} // namespace

std::optional<Key> keyFromName(std::string_view name) {
    for (size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return static_cast<Key>(i);
    // Accepted on input alone: keyName never gives this name back.
    if (name == "Return") return Key::Enter; // the name older scripts use
    return std::nullopt;
}

std::optional<PadButton> padButtonFromName(std::string_view name) {
    for (size_t i = 0; i < kPadNames.size(); ++i)
        if (kPadNames[i] == name) return static_cast<PadButton>(i);
    return std::nullopt;
}

// The index is unchecked, so Count must not be passed.
std::string_view padButtonName(PadButton button) {
    return kPadNames[static_cast<size_t>(button)];
}

std::string_view keyName(Key key) {
    return kNames[static_cast<size_t>(key)];
}

// Nothing changes until latch. The key is filler here, as latch doesn't read it for pointer
// events.
void InputState::pointerDown(Vec2 position) {
    queue_.push_back({Event::PointerDown, position, Key::Escape});
}
void InputState::pointerMove(Vec2 position) {
    queue_.push_back({Event::PointerMove, position, Key::Escape});
}
// Carries no position: the pointer stays where the last down or move put it.
void InputState::pointerUp() {
    queue_.push_back({Event::PointerUp, {}, Key::Escape});
}
void InputState::keyDown(Key key) {
    queue_.push_back({Event::KeyDown, {}, key});
}
void InputState::keyUp(Key key) {
    queue_.push_back({Event::KeyUp, {}, key});
}

void InputState::padConnect() {
    queue_.push_back({Event::PadOn, {}, Key::Escape, PadButton::A});
}
void InputState::padDisconnect() {
    queue_.push_back({Event::PadOff, {}, Key::Escape, PadButton::A});
}
void InputState::padStick(Vec2 stick) {
    queue_.push_back({Event::PadStick, stick, Key::Escape, PadButton::A});
}
void InputState::padButtonDown(PadButton button) {
    queue_.push_back({Event::PadDown, {}, Key::Escape, button});
}
void InputState::padButtonUp(PadButton button) {
    queue_.push_back({Event::PadUp, {}, Key::Escape, button});
}

// Clears the frame's flags but leaves keyHeldNow_ alone, because latch needs it to notice the real
// release.
void InputState::consume(Key key) {
    keyTaken_[index(key)] = true;
    keyDown_[index(key)] = keyHeld_[index(key)] = keyUp_[index(key)] = false;
}

void InputState::consume(PadButton button) {
    padTaken_[index(button)] = true;
    padDown_[index(button)] = padHeld_[index(button)] = padUp_[index(button)] = false;
}

void InputState::latch() {
    pointerWentDown_ = pointerWentUp_ = false;
    for (size_t i = 0; i < static_cast<size_t>(Key::Count); ++i)
        keyDown_[i] = keyUp_[i] = false;
    for (size_t i = 0; i < Pads; ++i)
        padDown_[i] = padUp_[i] = false;
    // A press and release between two frames still counts as went down and went up in this frame.
    for (const Event& e : queue_) {
        switch (e.kind) {
        case Event::PointerDown:
            // A repeated down without an up between them moves the pointer but is no new press.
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
        case Event::PadOn:
            padConnected_ = true;
            break;
        case Event::PadOff:
            // Whatever was held is let go.
            for (size_t i = 0; i < Pads; ++i) {
                if (padHeldNow_[i]) padUp_[i] = true;
                padHeldNow_[i] = false;
            }
            padStick_ = Vec2(0);
            padConnected_ = false;
            break;
        case Event::PadStick:
            // Stick events that arrive before the pad connects are dropped. Each axis is clamped
            // by itself: (1.5, -0.2) becomes (1, -0.2).
            if (padConnected_) padStick_ = glm::clamp(e.position, Vec2(-1), Vec2(1));
            break;
        case Event::PadDown:
            if (!padConnected_) break;
            if (!padHeldNow_[index(e.button)]) padDown_[index(e.button)] = true;
            padHeldNow_[index(e.button)] = true;
            break;
        case Event::PadUp:
            if (padHeldNow_[index(e.button)]) padUp_[index(e.button)] = true;
            padHeldNow_[index(e.button)] = false;
            break;
        }
    }
    queue_.clear();
    // A tap within one frame reads as held for that frame too.
    pointerHeld_ = pointerHeldNow_ || (pointerWentDown_ && pointerWentUp_);
    for (size_t i = 0; i < static_cast<size_t>(Key::Count); ++i)
        keyHeld_[i] = keyHeldNow_[i] || (keyDown_[i] && keyUp_[i]);
    for (size_t i = 0; i < Pads; ++i)
        padHeld_[i] = padHeldNow_[i] || (padDown_[i] && padUp_[i]);
    // A taken key stays up for the game until it is released; its next press counts again.
    for (size_t i = 0; i < static_cast<size_t>(Key::Count); ++i)
        if (keyTaken_[i] && !keyDown_[i]) {
            keyHeld_[i] = keyUp_[i] = false;
            // The mark lasts as long as the key is physically down. Taken in frame 10 and released
            // before frame 12, it reads as up in 11, and in 12 the release is swallowed and the
            // mark dropped.
            keyTaken_[i] = keyHeldNow_[i];
        } else {
            // Also reached when a taken key was released and pressed again between two latches:
            // the new press is reported.
            keyTaken_[i] = false;
        }
    for (size_t i = 0; i < Pads; ++i)
        if (padTaken_[i] && !padDown_[i]) {
            // This also swallows the release that a disconnect makes for a taken button.
            padHeld_[i] = padUp_[i] = false;
            padTaken_[i] = padHeldNow_[i];
        } else {
            padTaken_[i] = false;
        }
}

} // namespace lv
