// Keyboard and gamepad focus: one focused control among the active, interactable buttons of the UI's
// top layer, moved in reading order and pressed by key or pad button, with a ring drawn round it.
//
// The top layer: the topmost shown modal panel; else the last shown panel (a sheet); else every root
// with the immediate-mode controls. Each frame, after the input is latched and before the updates:
//   - a touch going down hides the ring;
//   - while a full-screen ad shows, Escape or the pad's B closes it early (as its X does) and Enter,
//     Space or the pad's A ends it as watched once its countdown has run out (as Continue does);
//   - Tab, Shift+Tab, the pad's d-pad and, where the arrows do not drive (arrowsNavigate), the arrow
//     keys move the focus: Tab, Down and Right to the next control, Shift+Tab, Up and Left to the one
//     before, round at the ends; Enter, Space and the pad's A press the focused control.
// While the ring is hidden, the first of these shows it on the focused control (or the first one) and
// does nothing else. The keys it uses are taken (InputState::consume), so the game does not read them.
// Nothing here reads the clock: a recorded run's keys move the focus as they did.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/math/math.h"
#include "platform/ui/ui.h"

namespace lv::ui::focus {

// A control the focus can hold: a button, or an immediate-mode control (its label and which of the
// controls with that label it is).
struct Item {
    Button* button = nullptr;
    std::string label;
    int occurrence = 0;
    Vec2 min{0}, size{0}; // screen pixels, origin bottom left

    std::string name() const { return button ? button->gameObject().name : label; }
};

// Turns the focus on for an engine (each host's session does); idempotent.
void enable(Engine& engine);
// The component that drives with the arrow keys (the level's joystick): while it is enabled and no
// panel, sheet or full-screen ad shows, the arrows are its and do not move the focus.
void claimArrows(Component& driver);
// Whether the arrow keys move the focus in this frame: decided as an arrow goes down, before the
// updates, and kept while arrows are held; false when the engine has no focus.
bool arrowsNavigate(const Engine& engine);

// The controls of the top layer in reading order: top to bottom by rows, left to right in a row.
std::vector<Item> items(const Engine& engine);
// The focused control: the one last moved to while it is still in the top layer, else the first; none
// when the top layer has no control.
std::optional<Item> current(const Engine& engine);
bool ringShown(const Engine& engine);
// What a click or a touch does: the ring hides until the next focus key or pad press.
void hideRing(Engine& engine);

} // namespace lv::ui::focus
