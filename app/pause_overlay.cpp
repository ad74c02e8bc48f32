#include "app/pause_overlay.h"

#include <algorithm>

#include "platform/ui/ui.h"

namespace app {

namespace {

lv::GameObject* overlay(lv::Engine& engine) {
    for (lv::GameObject* o : engine.objects())
        if (o->name == PausedOverlayName && o->getComponent<lv::Canvas>() && !engine.destroyPending(*o))
            return o;
    return nullptr;
}

lv::Text& label(lv::GameObject& root, const char* name, lv::Vec2 at, lv::Vec2 size, const char* words,
                float fontSize, lv::Vec4 colour) {
    lv::GameObject& o = lv::ui::createElement(name, &root.transform(), at, size);
    lv::Text& t = o.addComponent<lv::Text>();
    t.text = words;
    t.fontSize = fontSize;
    t.color = colour;
    return t;
}

} // namespace

void showPausedOverlay(lv::Engine& engine) {
    if (overlay(engine)) return;
    const float w = static_cast<float>(engine.screenWidth()), h = static_cast<float>(engine.screenHeight());
    const float unit = std::min(w / 540, h / 960); // the UI's layout is 540 x 960
    lv::GameObject& root = lv::ui::createElement(PausedOverlayName, nullptr, {w / 2, h / 2}, {w, h});
    root.addComponent<lv::Canvas>().sortOrder = lv::Canvas::TopLayer - 1;
    root.addComponent<lv::Panel>();
    root.addComponent<lv::Image>().color = {0.05f, 0.1f, 0.05f, 0.65f};
    lv::GameObject& card =
        lv::ui::createElement("PausedCard", &root.transform(), {w / 2, h / 2}, {360 * unit, 220 * unit});
    lv::Image& back = card.addComponent<lv::Image>();
    back.color = {1, 1, 1, 1};
    back.sprite = "button";
    label(root, "PausedTitle", {w / 2, h / 2 + 35 * unit}, {340 * unit, 90 * unit}, "Paused", 72 * unit,
          {0.15f, 0.2f, 0.15f, 1});
    label(root, "PausedHint", {w / 2, h / 2 - 55 * unit}, {340 * unit, 50 * unit}, "Click to resume",
          30 * unit, {0.3f, 0.35f, 0.3f, 1});
}

void hidePausedOverlay(lv::Engine& engine) {
    lv::GameObject* o = overlay(engine);
    if (!o) return;
    o->setActive(false);
    engine.destroy(*o);
}

} // namespace app
