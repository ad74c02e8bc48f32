/*
 * Draws and tests the button in one call, so the reset runs straight from the GUI pass.
 */
#include "coverage/WindPositionSetter.h"

#include "platform/paint/paint.h"
#include "platform/ui/immediate.h"

namespace game {

void WindPositionSetter::update() {}

void WindPositionSetter::onGUI() {
    if (lv::immediate::button(buttonPosition, buttonSize, "Reset")) lv::PaintCanvas::resetAll();
}

} // namespace game
