#include "app/pointer.h"

#include <algorithm>

#include "platform/render/gl/view.h"
#include "platform/sdk/sdk.h"
#include "platform/ui/focus.h"
#include "platform/ui/immediate.h"
#include "platform/ui/ui.h"

namespace app {

lv::Vec2 windowToScreen(lv::Vec2 point, lv::Vec2 windowSize, lv::Vec2 drawableSize, int screenWidth,
                        int screenHeight) {
    const int dw = std::max(1, static_cast<int>(drawableSize.x)),
              dh = std::max(1, static_cast<int>(drawableSize.y));
    const lv::gl::Viewport v = lv::gl::fitScreen(screenWidth, screenHeight, dw, dh);
    // The centre of the window pixel, in drawable pixels from the bottom.
    const double px = (point.x + 0.5) * dw / std::max(1.0f, windowSize.x);
    const double py = dh - (point.y + 0.5) * dh / std::max(1.0f, windowSize.y);
    const double sx = (px - v.x) / v.width * screenWidth;
    const double sy = (py - v.y) / v.height * screenHeight;
    return {static_cast<float>(std::clamp(sx, 0.0, static_cast<double>(screenWidth))),
            static_cast<float>(std::clamp(sy, 0.0, static_cast<double>(screenHeight)))};
}

Press pressAt(Session& session, lv::Vec2 p) {
    const lv::ui::Hit hit = lv::ui::hitAt(p);
    switch (hit.kind) {
    case lv::ui::Hit::Kind::TopLayer:
        if (!hit.command.empty()) lv::sdk::runCommand(hit.command); // recorded as the command
        return Press::Button;
    case lv::ui::Hit::Kind::Button: {
        const std::string name = hit.button->gameObject().name;
        if (hit.button->click()) {
            session.input().recordCommand("press " + name);
            lv::ui::focus::hideRing(session.engine()); // until the next key or pad press
        }
        return Press::Button;
    }
    case lv::ui::Hit::Kind::Control:
        // The topmost control there, taken by the next layout.
        if (lv::immediate::clickAt(p)) {
            session.input().recordCommand("press " + hit.label);
            lv::ui::focus::hideRing(session.engine());
        }
        return Press::Control;
    case lv::ui::Hit::Kind::Modal:
        return Press::Button; // a modal panel takes the press
    case lv::ui::Hit::Kind::None:
        break;
    }
    if (lv::Button* button = lv::ui::refusedButtonAt(p)) { // a greyed button answers the press
        const std::string name = button->gameObject().name;
        if (button->refuse()) session.input().recordCommand("press " + name);
        return Press::Button;
    }
    session.input().touchDown(p);
    return Press::Touch;
}

} // namespace app
