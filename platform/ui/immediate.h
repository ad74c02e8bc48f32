// The immediate-mode interface: controls laid out by components' onGUI each time the host draws it.
// A control reports a click made on it since the last layout. Headless, the host (or a script's
// `press LABEL`) clicks by label.
//
// A host's frame: beginLayout(), then Engine::drawGui() (every component's onGUI). controls(), click()
// and clickAt() then concern the controls of that layout, and a click is taken by the matching control
// of the next layout; a click that control does not take there is dropped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/math/math.h"

namespace lv::immediate {

struct Control {
    std::string label;
    Vec2 position; // bottom-left corner, screen pixels from the bottom left
    Vec2 size;
};

// Lays out a button; true when it was clicked since the last layout. Buttons that share a label are
// told apart by their order in the layout.
bool button(Vec2 position, Vec2 size, std::string_view label);

// For hosts: begin a layout pass, then the controls laid out in it (for drawing and hit tests; later
// controls are drawn over earlier ones).
void beginLayout();
const std::vector<Control>& controls();
// Queues a click on the first control with label (taken by the next layout); false when the last
// layout has none.
bool click(std::string_view label);
// The topmost control of the last layout under a screen point, or null.
const Control* controlAt(Vec2 screenPoint);
// Queues a click on the topmost control of the last layout under a screen point; false when none.
bool clickAt(Vec2 screenPoint);
// Forgets every control and queued click (a fresh host, or a test).
void reset();

} // namespace lv::immediate
