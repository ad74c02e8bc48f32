// The window's mouse as the player's finger: where a window point lands on the engine's screen, and
// what a press there does.
#pragma once

#include <string>

#include "app/session.h"
#include "platform/math/math.h"

namespace app {

// A point of the window (origin top left, in window units) in the engine's screen pixels (origin
// bottom left), through the picture's rectangle in the drawable; clamped to the screen.
lv::Vec2 windowToScreen(lv::Vec2 point, lv::Vec2 windowSize, lv::Vec2 drawableSize, int screenWidth,
                        int screenHeight);

// A press at a screen point, through the UI's one hit test (ui::hitAt): on the ads' top layer (a shown
// ad covers the screen, the banner its strip) it goes to them, and their close control runs "ad close"
// (recorded as that command); otherwise it clicks the topmost interactable UI button there (recorded as
// "press NAME"), or is taken by a shown modal panel, or queues a click on the topmost immediate-mode
// control there for the next layout ("press LABEL"); a press on none is the first touch going down. A
// press on a button or a modal panel does not reach the joystick.
enum class Press { Button, Control, Touch };
Press pressAt(Session& session, lv::Vec2 screenPoint);

} // namespace app
