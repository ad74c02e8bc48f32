// The immediate-mode interface: controls laid out by components' onGUI each time the host draws it.
// A control reports a click made on it since the last layout. Headless, the host (or a script's
// `press LABEL`) clicks by label.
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

// Lays out a button; true when it was clicked since the last layout.
bool button(Vec2 position, Vec2 size, std::string_view label);

// For hosts: begin a layout pass, then the controls laid out in it (for drawing and hit tests).
void beginLayout();
const std::vector<Control>& controls();
// Queues a click on the control with label (taken by the next layout); false when none was laid out.
bool click(std::string_view label);
// Queues a click at a screen point; false when no control of the last layout is there.
bool clickAt(Vec2 screenPoint);

} // namespace lv::immediate
